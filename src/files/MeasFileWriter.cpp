#include "files/MeasFileWriter.h"

#include "files/FileIo.h"
#include "files/TouchstoneText.h"
#include "files/ZonedText.h"

#include "core/Complex.h"
#include "core/DisplayChoices.h"
#include "core/Errors.h"
#include "core/FilesWindowNames.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/SParams.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

namespace vesk {

using enum SaveMeasState::CheckBox;

namespace {

constexpr const char* kWindow = kSaveMeas;
constexpr const char* kCaption = "Save Measurements";

using ParamArrays = ReImArrays<const PlanArray<double>>;

// The box that ticks a parameter's columns: Check1 to Check4 in SParam's
// order, the columns' order whatever is ticked.
constexpr SaveMeasState::CheckBox TickOf(SParam p) {
    return static_cast<SaveMeasState::CheckBox>(static_cast<int>(p) + S11Check);
}
static_assert(TickOf(SParam::S11) == S11Check && TickOf(SParam::S21) == S21Check &&
              TickOf(SParam::S12) == S12Check && TickOf(SParam::S22) == S22Check);

ParamArrays ArraysOf(const MeasuredSParams& m, SParam p, bool raw) {
    return raw ? m.Raw(p) : m.Corrected(p);
}

// Pattern of a magnitude (linear or dB) field: reflections get more places
// than transmissions, which span many decades and read best in E form.
const char* MagnitudePattern(SParam p, SaveKind kind, NumericFlavour flavour) {
    if (flavour == NumericFlavour::Server)
        return (p == SParam::S12 && kind == SaveKind::LogMag) ? "#0.00##" : "#0.00###";
    return IsReflection(p) ? "#0.00###" : "0.00#E-#";
}

void WriteTouchstoneHeader(const Session& s, const SaveMeasState& w, const DateTimeStamp& stamp,
                           NumericFlavour flavour, std::string& out) {
    out += "! " + w.CommentHistory[0] + "  " + stamp.date + "  " + stamp.time + "\r\n";
    double planeMm = 0;
    if (flavour == NumericFlavour::Server)
        planeMm = static_cast<float>(s.refPlanes.RefPlaneDistance * 1000);
    else if (!w.Check[UncorrectedCheck])
        planeMm =
            s.refPlanes.RefPlaneDistance * 1000 / std::sqrt(double(s.refPlanes.EffDielectric));
    out += "! Ref Plane: " + Format(planeMm, "###0.000") + " mm\r\n";
    const std::string zo = flavour == NumericFlavour::Server ? "50" : Format(s.zo.SysZo, "##0");
    out += "# MHZ S MA R  " + zo + "\r\n";
    out += "!\r\n";
}

// A value the file's reader could not read back stops the save before
// anything is written: no text for infinities or NaN, and nothing beyond the
// single precision of the Touchstone reader's table. Values near that limit
// are checked as written, since rounding to the pattern can carry them past.
void CheckWritable(double v, const FilePattern* touchstone, SParam param, int k) {
    constexpr double kCheckAsWrittenFrom = 1e38;
    bool fits = std::isfinite(v);
    if (fits && touchstone != nullptr && std::fabs(v) >= kCheckAsWrittenFrom) {
        std::string text;
        touchstone->Append(v, text);
        const std::optional<double> back = ParseTouchstoneNumber(text);
        fits = back && std::fabs(*back) <= std::numeric_limits<float>::max();
    }
    if (fits) return;
    throw RuntimeError(ErrorNumber::Overflow, "SaveMeas",
                       std::string(SParamName(param)) + " at point " + std::to_string(k) +
                           " cannot be written: " + GeneralNumber(v));
}

void WriteValueRows(const Session& s, const SaveMeasState& w, SaveKind kind, NumericFlavour flavour,
                    std::string& out) {
    const bool server = flavour == NumericFlavour::Server;
    const bool raw = !server && w.Check[UncorrectedCheck];
    const bool touchstone = kind == SaveKind::Touchstone;
    const SweepPlan& plan = s.sweepPlan;
    static const FilePattern frequency("###0.0000"), angle("##0.00"), realPart("0.0000E-00");
    // Each parameter's, at its place in SParam's order.
    std::array<ParamArrays, kSParams.size()> arrays{};
    std::vector<FilePattern> magnitudes(kSParams.size(), FilePattern(""));
    std::array<std::string, kSParams.size()> names;
    int ticked = 0;
    for (const SParam param : kSParams) {
        const auto i = static_cast<std::size_t>(param);
        names[i] = SParamName(param);
        arrays[i] = ArraysOf(s.measured, param, raw);
        magnitudes[i] = FilePattern(MagnitudePattern(param, kind, flavour));
        ticked += w.Check[TickOf(param)] ? 1 : 0;
    }
    // 14 characters a field when no field reaches 14, one blank and CR LF.
    out.reserve(out.size() + std::size_t(plan.NumPoints) * std::size_t(14 * (1 + 2 * ticked) + 3));
    ZonedRows rows(out);
    for (int k = 1; k <= plan.NumPoints; ++k) {
        const double mhz = plan.FreqOfPoint(k) / 1000000;
        if (touchstone)
            rows.Field(mhz, frequency);
        else
            rows.Field(PrintNumber(mhz));
        for (const SParam param : kSParams) {
            if (!w.Check[TickOf(param)]) continue;
            const auto i = static_cast<std::size_t>(param);
            const ParamArrays& a = arrays[i];
            double re = (*a.re)[k - 1], im = (*a.im)[k - 1];
            // The server writes the point as it stands (no memory maths).
            if (!server) ApplyMemMath(s, names[i], k, re, im);
            if (kind == SaveKind::Real) {
                CheckWritable(re, nullptr, param, k);
                CheckWritable(im, nullptr, param, k);
                rows.Field(re, realPart);
                rows.Field(im, realPart);
                continue;
            }
            const double magnitude =
                kind == SaveKind::LogMag ? LogMagDb(re, im, flavour) : Magnitude(re, im);
            const float phase = PhaseDeg(re, im, flavour);
            const FilePattern& pattern = magnitudes[i];
            CheckWritable(magnitude, touchstone ? &pattern : nullptr, param, k);
            CheckWritable(phase, touchstone ? &angle : nullptr, param, k);
            rows.Field(magnitude, pattern);
            rows.Field(phase, angle);
        }
        rows.EndRow();
    }
}

// One block of rows per display channel in the "TD" format whose parameter is
// ticked: time (ns) and the displayed value.
bool WriteTdBlocks(const Session& s, const SaveMeasState& w, std::string& out) {
    static const FilePattern value("#0.00###");
    bool wrote = false;
    ZonedRows rows(out);
    for (int c = 1; c <= 4; ++c) {
        const DisplayRecord& d = s.display.Channel[c];
        if (TraceFormatOf(d.Format) != TraceFormatKind::Td) continue;
        const std::optional<SParam> param = SParamOf(d.Parameter);
        if (!param || !w.Check[TickOf(*param)]) continue;
        wrote = true;
        for (int k = 1; k <= s.sweepPlan.NumPoints; ++k) {
            const double v = s.traces.DisplayData(c, k, 1);
            CheckWritable(v, nullptr, *param, k);
            rows.Field(PrintNumber(s.timeDomain.TdStart + (k - 1) * s.timeDomain.TdStep));
            rows.Field(v, value);
            rows.EndRow();
        }
    }
    return wrote;
}

} // namespace

SaveKind SaveFormatOption(const SaveMeasState& w) {
    // A number that is no button's (a damaged state) saves nothing.
    switch (static_cast<SaveMeasState::FormatButton>(w.FormatOption)) {
    case SaveMeasState::MagPhaseOption:
        return SaveKind::Mag;
    case SaveMeasState::RealImagOption:
        return SaveKind::Real;
    case SaveMeasState::S2pOption:
    case SaveMeasState::S1pOption:
        return SaveKind::Touchstone;
    case SaveMeasState::LogMagPhaseOption:
        return SaveKind::LogMag;
    case SaveMeasState::TdMagOption:
        return SaveKind::Td;
    }
    return SaveKind::None;
}

SaveMeasState InitialSaveMeasState(NumericFlavour flavour) {
    SaveMeasState w;
    if (flavour == NumericFlavour::Server)
        w.Check = {false, true, false, false, false, false, false};
    return w;
}

void SaveMeasOption_Click(Session& s, int option, NumericFlavour flavour) {
    SaveMeasState& w = s.files.SaveMeas;
    w.FormatOption = option;
    if (flavour == NumericFlavour::Server) return;
    w.Check6Enabled = option != SaveMeasState::TdMagOption;
    if (option == SaveMeasState::S2pOption)
        w.Check[S11Check] = w.Check[S21Check] = w.Check[S12Check] = w.Check[S22Check] = true;
    if (option == SaveMeasState::S1pOption) {
        w.Check[S11Check] = w.Check[S21Check] = true;
        w.Check[S12Check] = w.Check[S22Check] = false;
    }
}

void SaveMeasCheck5_Click(Session& s, bool ticked) {
    s.files.SaveMeas.Check[MemMathCheck] = ticked;
    if (ticked) s.files.SaveMeas.Check[UncorrectedCheck] = false;
}

void SaveMeasCheck6_Click(Session& s, bool ticked) {
    s.files.SaveMeas.Check[UncorrectedCheck] = ticked;
    if (ticked) s.files.SaveMeas.Check[MemMathCheck] = false;
}

void SaveMeasClose_Click(Session& s) {
    s.host.HideWindow(kWindow);
}

void UpdateCommentHistory(SaveMeasState& w) {
    const std::string t = w.Tcomment;
    int a = 4;
    for (int i = 0; i <= 4; ++i)
        if (w.CommentHistory[i] == t) a = i;
    for (int i = a; i >= 1; --i)
        w.CommentHistory[i] = w.CommentHistory[i - 1];
    w.CommentHistory[0] = t;
    w.TcommentListIndex = 0;
}

void ApplyMemMath(const Session& s, const std::string& p, int k, double& re, double& im) {
    if (!s.files.SaveMeas.Check[MemMathCheck] ||
        DisplayModeOf(s.display.DisplayMode) != DisplayModeKind::MemoryPlus)
        return;
    const std::optional<MemoryMathKind> math = MemoryMathOf(s.display.MemoryMath);
    const double dataRe = re, dataIm = im;
    for (int c = 1; c <= 4; ++c) {
        const DisplayRecord& d = s.display.Channel[c];
        if (d.Parameter != p || !d.MemValid) continue;
        const double memRe = s.traces.MemoryData(c, k, 1), memIm = s.traces.MemoryData(c, k, 2);
        if (math == MemoryMathKind::Plus) {
            re = dataRe + memRe;
            im = dataIm + memIm;
        } else if (math == MemoryMathKind::Subtract) {
            re = dataRe - memRe;
            im = dataIm - memIm;
        } else if (math == MemoryMathKind::Divide) {
            CDiv(dataRe, dataIm, memRe, memIm, re, im);
        } else {
            re = dataRe;
            im = dataIm;
        }
    }
}

std::string MeasFileText(const Session& s, const DateTimeStamp& stamp, NumericFlavour flavour,
                         bool* wroteBlock) {
    const SaveMeasState& w = s.files.SaveMeas;
    const SaveKind kind = SaveFormatOption(w);
    std::string out;
    bool wrote = true;
    if (kind == SaveKind::Td) {
        if (flavour == NumericFlavour::Server)
            wrote = false;
        else
            wrote = WriteTdBlocks(s, w, out);
    } else if (kind != SaveKind::None) {
        if (kind == SaveKind::Touchstone) WriteTouchstoneHeader(s, w, stamp, flavour, out);
        WriteValueRows(s, w, kind, flavour, out);
    }
    if (wroteBlock != nullptr) *wroteBlock = wrote;
    return out;
}

namespace {

// The file a load to the live trace put in parameter p's corrected arrays,
// while they still hold what it put there; empty where a sweep (or a change
// of plan) has written them since, or no load has.
std::string LiveSourceOf(const Session& s, SParam p) {
    const LoadMeasState::LiveLoad& kept = s.files.LoadMeas.LiveLoads[std::size_t(p)];
    if (kept.file.empty() || std::ptrdiff_t(kept.re.size()) != s.sweepPlan.NumPoints) return {};
    const auto live = s.measured.Corrected(p);
    return std::equal(kept.re.begin(), kept.re.end(), live.re->begin()) &&
                   std::equal(kept.im.begin(), kept.im.end(), live.im->begin())
               ? kept.file
               : std::string();
}

} // namespace

std::string MixedSaveQuestion(const Session& s) {
    const SaveMeasState& w = s.files.SaveMeas;
    const SaveKind kind = SaveFormatOption(w);
    // The time-domain kind writes the channels' displayed traces, and
    // uncorrected data are the sweep's alone: a load puts neither there.
    if (kind == SaveKind::None || kind == SaveKind::Td || w.Check[SaveMeasState::UncorrectedCheck])
        return {};
    static constexpr SaveMeasState::CheckBox kBoxes[] = {
        SaveMeasState::S11Check, SaveMeasState::S21Check, SaveMeasState::S12Check,
        SaveMeasState::S22Check};
    // The sources in the order of their first parameter, each with its
    // parameters ("" the sweep).
    std::vector<std::pair<std::string, std::vector<std::string>>> sources;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!w.Check[kBoxes[i]]) continue;
        const auto p = static_cast<SParam>(i);
        const std::string source = LiveSourceOf(s, p);
        auto at = std::find_if(sources.begin(), sources.end(),
                               [&](const auto& e) { return e.first == source; });
        if (at == sources.end()) at = sources.insert(sources.end(), {source, {}});
        at->second.emplace_back(SParamName(p));
    }
    if (sources.size() < 2) return {};
    std::string text = "This file would mix measurements: ";
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const auto& [source, params] = sources[i];
        if (i > 0) text += "; ";
        text += ListText(params) + (params.size() == 1 ? " is" : " are") + " from ";
        text += source.empty() ? std::string("the last sweep")
                               : "\"" + ShownFileName(source) + "\", loaded to the live trace";
    }
    return text + ".\nSave them in one file all the same? (No saves nothing: untick the "
                  "parameters you do not want in it.)";
}

void WriteMeasFile(Session& s, const DateTimeStamp& stamp, NumericFlavour flavour) {
    SaveMeasState& w = s.files.SaveMeas;
    const bool server = flavour == NumericFlavour::Server;
    const SaveKind kind = SaveFormatOption(w);
    if (const std::string question = MixedSaveQuestion(s);
        !question.empty() && s.host.MsgBox(question, kCaption, MsgButtons::YesNoEscNo,
                                           MsgIcon::Exclamation) != MsgResult::Yes)
        return;
    try {
        // The dialog starts in the user data folder; a missing folder is
        // reported like any other failure of the save.
        const std::string folder = server ? std::string("/") : s.paths.UserDataDir;
        std::error_code ec;
        if (!server && !std::filesystem::is_directory(folder, ec))
            throw RuntimeError(ErrorNumber::PathNotFound, "SaveMeas",
                               "Path not found: " + ShownFileName(folder));
        const char* filter = kDatFilter;
        if (kind == SaveKind::Touchstone)
            filter = server
                         ? kSpFilter
                         : (w.FormatOption == SaveMeasState::S1pOption ? kS1pFilter : kS2pFilter);
        const std::string name = s.host.SaveFileDialog(kCaption, filter, 2, folder, "");
        if (name.empty()) {
            s.host.HideWindow(kWindow);
            return;
        }
        // A save that writes nothing leaves the comment history as it was,
        // as when the file cannot be created.
        const SaveMeasState before = w;
        if (kind == SaveKind::Touchstone) UpdateCommentHistory(w);
        bool wroteBlock = true;
        try {
            const std::string text = MeasFileText(s, stamp, flavour, &wroteBlock);
            // No time-domain channel to save: the file chosen, an existing
            // one above all, is left as it was rather than emptied.
            if (!wroteBlock && kind == SaveKind::Td && !server) {
                s.host.MsgBox("No data to save. No TD displayed.", "", MsgButtons::OK,
                              MsgIcon::None);
                return;
            }
            ReplaceFileText(name, text);
        } catch (...) {
            w.CommentHistory = before.CommentHistory;
            w.TcommentListIndex = before.TcommentListIndex;
            throw;
        }
    } catch (const RuntimeError& e) {
        // The window stays open with its options, to save again elsewhere.
        s.host.MsgBox(e.description, kCaption, MsgButtons::OK, MsgIcon::Exclamation);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), kCaption, MsgButtons::OK, MsgIcon::Exclamation);
    }
}

} // namespace vesk

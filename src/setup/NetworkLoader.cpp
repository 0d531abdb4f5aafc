#include "setup/NetworkLoader.h"

#include "core/Errors.h"
#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/records/AppState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "files/TouchstoneText.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupState.h"
#include "setup/SplinePair.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr double kPi = 3.1415927;
constexpr float kReferenceZo = 50; // ohm, what the engine's corrected data are referred to

// The ideal thru, the value of every point a network does not describe.
constexpr std::array<double, 8> kThru{0, 0, 1, 0, 1, 0, 0, 0};

std::array<PlanArray<double>, 8>& PortArrays(Session& s, int port) {
    return port == 0 ? s.embedding.Port1Network : s.embedding.Port2Network;
}

bool& PortLoaded(Session& s, int port) {
    return port == 0 ? s.embedding.Port1NetworkLoaded : s.embedding.Port2NetworkLoaded;
}

std::array<double, 3> PlanStamp(const SweepPlan& p) {
    return {p.StartFreq, p.StepFreq, double(p.NumPoints)};
}

// Columns 1 .. n of a row hold values; which arrays a value count fills.
int CoveredColumns(int values) {
    switch (values) {
    case 2:
        return 2; // S11
    case 4:
    case 6:
        return 4; // S11 and S21 (a third pair is not used)
    case 8:
        return 8; // S11, S21, S12, S22
    default:
        return 0;
    }
}

// Refers a row's S-parameters (S11, S21, S12, S22 pairs in columns 1 to 8)
// from the file's reference impedance to 50 ohm.
void Renormalise(std::array<double, 9>& r, float zFile) {
    double o[8];
    ConvertToSystemZo(zFile, kReferenceZo, r[1], r[2], r[5], r[6], r[3], r[4], r[7], r[8], o[0],
                      o[1], o[2], o[3], o[4], o[5], o[6], o[7]);
    // o holds S11, S12, S21, S22.
    r[1] = o[0], r[2] = o[1], r[5] = o[2], r[6] = o[3];
    r[3] = o[4], r[4] = o[5], r[7] = o[6], r[8] = o[7];
}

// Resamples the kept rows of a port onto the plan in force; plan points
// outside the file's frequencies, and parameters the file does not give,
// are the ideal thru.
void Resample(Session& s, int port) {
    NetworkFile& file = s.setup.Networks[std::size_t(port)];
    auto& arrays = PortArrays(s, port);
    const SweepPlan& plan = s.sweepPlan;
    const int points = std::clamp<int>(plan.NumPoints, 1, kMaxPlanPoints);
    const int n = static_cast<int>(file.Rows.size());
    const int covered = CoveredColumns(file.Values);
    const double first = file.Rows.front()[0], last = file.Rows.back()[0];
    SplinePair spline(&s.host);
    for (int c = 1; c <= 8; ++c) {
        PlanArray<double>& a = arrays[std::size_t(c - 1)];
        if (c > covered) {
            for (int p = 0; p < points; ++p)
                a[p] = kThru[std::size_t(c - 1)];
            continue;
        }
        for (int k = 1; k <= n; ++k) {
            spline.SplineKnotFreq[std::size_t(k)] = file.Rows[std::size_t(k - 1)][0];
            spline.SplineKnotValue[std::size_t(k)] = file.Rows[std::size_t(k - 1)][std::size_t(c)];
        }
        spline.spline2(static_cast<std::int16_t>(n));
        for (int p = 1; p <= points; ++p) {
            const double f = plan.FreqOfPoint(p);
            a[p - 1] = f < first || f > last ? kThru[std::size_t(c - 1)]
                                             : spline.splint2(f, static_cast<std::int16_t>(n));
        }
    }
    file.Plan = PlanStamp(plan);
}

} // namespace

void MagAngleToRI(double m, double t, double& re, float& im) {
    re = m * std::cos(t * kPi / 180);
    im = static_cast<float>(m * std::sin(t * kPi / 180));
}

void DbAngleToRI(double db, double t, double& re, float& im) {
    MagAngleToRI(std::pow(10.0, db / 20), t, re, im);
}

namespace {

// Reads a network's text, of the file `path`, into `file`: its rows, pairs
// as real and imaginary parts referred to 50 ohm. Answers the failure's
// description, if any.
std::optional<std::string> ReadNetworkText(std::string_view text, const std::string& path,
                                           NetworkFile& file) {
    // A network of more ports, by its file's name, is not read at all.
    if (std::optional<std::string> named = MultiPortNameFailure(path)) return named;
    TextLines lines(text);
    TouchstoneScanner scan(lines);
    if (!scan.ReadOptionLine()) return scan.Error();
    const TouchstoneOptions& options = scan.Options();
    if (options.parameter != 'S')
        return std::string("the file holds ") + options.parameter +
               "-parameters; a network is read from S-parameters";

    TouchstoneRow row;
    long overfull = 0; // the first line of more than eight values
    const auto overfullText = [&] {
        return "line " + std::to_string(overfull) + " has more than eight values";
    };
    while (scan.NextRow(row)) {
        if (row.count > TouchstoneRow::kMaxValues && overfull == 0) overfull = row.line;
        if (file.Rows.size() >= std::size_t(kMaxPlanPoints))
            return overfull != 0 ? overfullText() : TooManyRowsText(kMaxPlanPoints);
        std::array<double, 9> r{};
        r[0] = row.frequency;
        for (int i = 0; i < std::min(row.count, TouchstoneRow::kMaxValues); ++i)
            r[std::size_t(i + 1)] = row.values[std::size_t(i)];
        file.Rows.push_back(r);
        file.Values = row.count;
    }
    // Rows of more ports are named as such, whatever else they hold.
    if (scan.Ports() > 0) return scan.Error();
    // Data of one frequency (one row, or a second at the same frequency)
    // cannot be resampled, whatever else is wrong with their rows.
    if (file.Rows.size() < 2 && (scan.Error().empty() || scan.RepeatedFrequency()))
        return "at least two frequencies are needed to resample a network";
    if (overfull != 0) return overfullText();
    if (!scan.Error().empty()) return scan.Error();
    if (CoveredColumns(file.Values) == 0)
        return std::to_string(file.Values) + " values per row is not a network of 1 or 2 ports";

    for (auto& r : file.Rows)
        for (int k = 1; k < file.Values; k += 2) {
            double re = r[std::size_t(k)];
            float im = static_cast<float>(r[std::size_t(k + 1)]);
            if (options.format == TouchstoneFormat::MA)
                MagAngleToRI(r[std::size_t(k)], r[std::size_t(k + 1)], re, im);
            else if (options.format == TouchstoneFormat::DB)
                DbAngleToRI(r[std::size_t(k)], r[std::size_t(k + 1)], re, im);
            r[std::size_t(k)] = re;
            r[std::size_t(k + 1)] = im;
        }
    const float z = static_cast<float>(options.impedance);
    if (z != kReferenceZo) {
        // Only a full set can be renormalised; a file of S11 and S21 alone
        // cannot be referred to 50 ohm, so it is refused rather than used
        // as if it were.
        if (file.Values != 2 && file.Values != 8)
            return "the reference impedance of " + GeneralNumber(options.impedance) +
                   " ohm cannot be converted to 50 ohm without all four S-parameters";
        for (auto& r : file.Rows)
            Renormalise(r, z);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReadNetworkFile(Session& s, int port, const std::string& path,
                                           const FileReadStop& stop) {
    // 10,001 rows of a two-port network are about 1.5 MB, with comments a
    // few MB: 256 MiB is no network file.
    constexpr std::size_t kNetworkCap = std::size_t(256) << 20; // bytes
    std::string text;
    if (const FileReadOutcome read = ReadFileContents(path, text, kNetworkCap, stop); read.error)
        return DescribeReadFailure(path, read);
    NetworkFile file;
    if (std::optional<std::string> failure = ReadNetworkText(text, path, file))
        return TouchstoneTextFailure(text, std::move(*failure));

    NetworkFile& kept = s.setup.Networks[std::size_t(port)];
    NetworkFile previous = std::move(kept);
    kept = std::move(file);
    try {
        Resample(s, port);
    } catch (const RuntimeError& e) {
        kept = std::move(previous);
        return e.description;
    }
    return std::nullopt;
}

bool LoadPortNetwork(Session& s, int port) {
    const std::string path = s.host.OpenFileDialog(
        "Open", "spara_files(*.s?p)|*.s?p|All Files (*.*)|*.*|", 1, s.paths.UserDataDir);
    std::optional<std::string> failure;
    if (!path.empty()) {
        failure = ReadNetworkFile(s, port, path);
        if (!failure) return true;
        s.host.MsgBox(TouchstoneLoadFailure(*failure), "Load Data", MsgButtons::OK,
                      MsgIcon::Exclamation);
    }
    s.windows.EnhancePara.Check.at(EnhanceParaState::Port1NetworkCheck + port) = 0;
    PortLoaded(s, port) = false;
    return false;
}

void NetworkBox_Click(Session& s, int port, int value) {
    if (port != 0 && port != 1) return;
    s.windows.EnhancePara.Check.at(EnhanceParaState::Port1NetworkCheck + port) = value;
    PortLoaded(s, port) = false;
    if (value == 1) {
        PortLoaded(s, port) = true;
        LoadPortNetwork(s, port);
    }
    if (!s.embedding.Port1NetworkLoaded && !s.embedding.Port2NetworkLoaded) {
        s.windows.EnhancePara.DeembedOption = EnhanceParaState::DeembedOffOption;
        s.embedding.DeembedOn = false;
    }
}

void NetworksFollowPlan(Session& s) {
    bool dropped = false;
    for (int port = 0; port <= 1; ++port) {
        NetworkFile& file = s.setup.Networks[std::size_t(port)];
        if (file.Rows.empty() || file.Plan == PlanStamp(s.sweepPlan)) continue;
        try {
            Resample(s, port);
        } catch (const RuntimeError&) {
            // A network that cannot follow the plan is dropped, never used
            // with the old plan's values.
            file = NetworkFile{};
            PortLoaded(s, port) = false;
            s.windows.EnhancePara.Check.at(EnhanceParaState::Port1NetworkCheck + port) = 0;
            dropped = true;
        }
    }
    // De-embedding goes off with the last network dropped here, as the
    // window's boxes turn it off. A new plan leaves it as it was set
    // otherwise: a script switches it on (APPLYDEM) before or after it
    // reads its networks, and a plan loaded between must not undo that.
    if (dropped && !s.embedding.Port1NetworkLoaded && !s.embedding.Port2NetworkLoaded) {
        s.windows.EnhancePara.DeembedOption = EnhanceParaState::DeembedOffOption;
        s.embedding.DeembedOn = false;
    }
}

} // namespace vesk

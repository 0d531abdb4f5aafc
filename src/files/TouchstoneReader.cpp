#include "files/TouchstoneReader.h"

#include "files/FileIo.h"
#include "files/MeasFileWriter.h"

#include "core/CSpline.h"
#include "core/Errors.h"
#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/Session.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace vesk {

namespace {

constexpr const char* kWindow = "LoadMeas";
constexpr const char* kCaption = "Load Data";
constexpr const char* kInvalidData = "Invalid data. Check data is in Touchstone format.";
constexpr float kPi = 3.1415927f;

RuntimeError PastEnd() {
    return {62, "LoadMeas", "Input past end of file"};
}

// The header is read as comma-separated items: leading blanks skipped, an
// item ends at a comma or a line end, a quoted item runs to its closing quote.
class ItemReader {
public:
    explicit ItemReader(std::string_view text) : text_(text) {}

    std::string Next() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
        if (pos_ >= text_.size()) throw PastEnd();
        std::string item;
        if (text_[pos_] == '"') {
            const std::size_t close = text_.find('"', pos_ + 1);
            const std::size_t end = close == std::string_view::npos ? text_.size() : close;
            item = std::string(text_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end == text_.size() ? end : end + 1;
            while (pos_ < text_.size() && !IsTerminator(text_[pos_]))
                ++pos_;
        } else {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && !IsTerminator(text_[pos_]))
                ++pos_;
            item = std::string(text_.substr(start, pos_ - start));
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                item.pop_back();
        }
        ConsumeTerminator();
        return item;
    }

    std::size_t Position() const { return pos_; }

private:
    static bool IsTerminator(char c) { return c == ',' || c == '\r' || c == '\n'; }
    void ConsumeTerminator() {
        if (pos_ >= text_.size()) return;
        if (text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else {
            ++pos_; // comma or line feed
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Lines of `text` from `pos` on, ended by CR LF, LF or CR.
std::vector<std::string_view> LinesFrom(std::string_view text, std::size_t pos) {
    std::vector<std::string_view> lines;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(text.substr(pos, end - pos));
        if (end < text.size() && text[end] == '\r') ++end;
        if (end < text.size() && text[end] == '\n') ++end;
        pos = end;
    }
    return lines;
}

std::vector<std::string_view> Split(std::string_view line, char sep) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(sep, start);
        if (at == std::string_view::npos) {
            pieces.push_back(line.substr(start));
            return pieces;
        }
        pieces.push_back(line.substr(start, at - start));
        start = at + 1;
    }
}

std::string_view TrimBlanks(std::string_view piece) {
    while (!piece.empty() && piece.front() == ' ')
        piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ')
        piece.remove_suffix(1);
    return piece;
}

// The pieces of a data line: blank-separated, unless that gives at most three
// pieces or a first piece too long to be a frequency, when the line is taken
// as tab-separated. Empty pieces are dropped.
std::vector<std::string_view> DataPieces(std::string_view line) {
    std::vector<std::string_view> pieces = Split(line, ' ');
    if (pieces.size() <= 3 || pieces.front().size() > 16) pieces = Split(line, '\t');
    std::vector<std::string_view> kept;
    for (std::string_view piece : pieces) {
        piece = TrimBlanks(piece);
        if (!piece.empty()) kept.push_back(piece);
    }
    return kept;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Columns of a parameter's pair in a row.
int FirstColumnOf(const std::string& p) {
    if (p == "S11") return 1;
    if (p == "S21") return 3;
    if (p == "S12") return 5;
    if (p == "S22") return 7;
    return 0;
}

void LiveArraysOf(MeasuredSParams& m, const std::string& p, PlanArray<double>*& re,
                  PlanArray<double>*& im) {
    if (p == "S11") {
        re = &m.CorrS11Re;
        im = &m.CorrS11Im;
    } else if (p == "S21") {
        re = &m.CorrS21Re;
        im = &m.CorrS21Im;
    } else if (p == "S12") {
        re = &m.CorrS12Re;
        im = &m.CorrS12Im;
    } else {
        re = &m.CorrS22Re;
        im = &m.CorrS22Im;
    }
}

} // namespace

void MAtoRI(float m, float a, float& re, float& im) {
    // Folding the angle into the first quadrant keeps 0 and 180 degrees exact.
    float b;
    float reSign = 1, imSign = 1;
    if (a > 90) {
        b = 180 - a;
        reSign = -1;
    } else if (a >= 0) {
        b = a;
    } else if (a >= -90) {
        b = -a;
        imSign = -1;
    } else {
        b = 180 + a;
        reSign = -1;
        imSign = -1;
    }
    const float rad = b * kPi / 180;
    re = static_cast<float>(reSign * m * std::cos(double(rad)));
    im = static_cast<float>(imSign * m * std::sin(double(rad)));
}

void DBtoRI(float d, float a, float& re, float& im) {
    const float m = static_cast<float>(std::pow(10.0, double(d) / 20));
    MAtoRI(m, a, re, im);
}

TouchstoneOptions ParseOptionLine(std::string_view line) {
    TouchstoneOptions o;
    std::size_t p = 1; // just after the "#"
    auto skipBlanks = [&] {
        while (p < line.size() && line[p] == ' ')
            ++p;
    };
    auto toBlankOrEnd = [&] {
        p = std::min(p, line.size()); // a search that ran past the end
        const std::size_t start = p;
        while (p < line.size() && line[p] != ' ')
            ++p;
        return line.substr(start, p - start);
    };
    skipBlanks();
    const std::size_t blank = line.find(' ', p);
    if (blank == std::string_view::npos)
        throw RuntimeError(5, "LoadMeas", "Invalid procedure call or argument");
    const std::string unit = Upper(line.substr(p, blank - p));
    p = blank;
    o.scale = unit == "GHZ" ? 1e9 : unit == "MHZ" ? 1e6 : unit == "KHZ" ? 1e3 : 1;
    while (p < line.size() && line[p] != 'S' && line[p] != 's')
        ++p;
    ++p;
    skipBlanks();
    o.format = Upper(toBlankOrEnd());
    while (p < line.size() && line[p] != 'R' && line[p] != 'r')
        ++p;
    ++p;
    skipBlanks();
    o.impedance = Val(toBlankOrEnd());
    return o;
}

TouchstoneRead ReadTouchstoneText(std::string_view text, LoadMeasWindow& data) {
    TouchstoneRead r;
    ItemReader items(text);
    std::string option;
    for (;;) {
        option = items.Next();
        if (!option.empty() && option.front() == '#') break;
    }
    r.options = ParseOptionLine(option);

    int i = 0;
    for (std::string_view line : LinesFrom(text, items.Position())) {
        if (line.empty()) continue;
        const std::vector<std::string_view> pieces = DataPieces(line);
        if (pieces.empty() || pieces.front().front() == '!') continue;
        if (i >= LoadMeasWindow::kRows)
            throw RuntimeError(ErrorNumber::SubscriptOutOfRange, "LoadMeas",
                               "Subscript out of range");
        auto& row = data.LoadedData[std::size_t(i)];
        row[0] = static_cast<float>(Val(pieces.front()) * r.options.scale);
        // A falling frequency ends the S-parameters (a noise block follows).
        if (i > 0 && row[0] < data.LoadedData[std::size_t(i - 1)][0]) break;
        int n = 0;
        for (std::size_t k = 1; k < pieces.size() && n < 8; ++k)
            row[std::size_t(++n)] = static_cast<float>(Val(pieces[k]));
        r.n = n;
        ++i;
    }
    r.last = i - 1;
    return r;
}

int ParameterCountFor(int n) {
    switch (n) {
    case 2:
        return 1;
    case 4:
    case 6:
        return 2;
    case 8:
        return 4;
    default:
        return 0;
    }
}

void ConvertLoadedData(const TouchstoneRead& read, LoadMeasWindow& data) {
    const std::string& format = read.options.format;
    for (int i = 0; i <= read.last; ++i) {
        auto& row = data.LoadedData[std::size_t(i)];
        for (int col = 1; col + 1 <= read.n; col += 2) {
            float re = row[std::size_t(col)], im = row[std::size_t(col + 1)];
            if (format == "MA")
                MAtoRI(row[std::size_t(col)], row[std::size_t(col + 1)], re, im);
            else if (format == "DB")
                DBtoRI(row[std::size_t(col)], row[std::size_t(col + 1)], re, im);
            row[std::size_t(col)] = re;
            row[std::size_t(col + 1)] = im;
        }
    }

    const double z = read.options.impedance;
    const int pairs = read.n / 2;
    if (z == 50 || z < 10 || z > 200 || read.n % 2 != 0 || pairs < 1 || pairs > 4) return;
    for (int i = 0; i <= read.last; ++i) {
        auto& row = data.LoadedData[std::size_t(i)];
        // Parameters the file lacks take part as 1e-6 + j0; their results are dropped.
        auto in = [&](int pair, int part) {
            return pair <= pairs ? double(row[std::size_t(2 * pair - 1 + part)])
                                 : (part == 0 ? 1e-6 : 0.0);
        };
        double r11Re, r11Im, r12Re, r12Im, r21Re, r21Im, r22Re, r22Im;
        // File order S11, S21, S12, S22 is pairs 1, 2, 3, 4.
        ConvertToSystemZo(static_cast<float>(z), 50, in(1, 0), in(1, 1), in(3, 0), in(3, 1),
                          in(2, 0), in(2, 1), in(4, 0), in(4, 1), r11Re, r11Im, r12Re, r12Im, r21Re,
                          r21Im, r22Re, r22Im);
        const double results[5][2] = {
            {0, 0}, {r11Re, r11Im}, {r21Re, r21Im}, {r12Re, r12Im}, {r22Re, r22Im}};
        for (int pair = 1; pair <= pairs; ++pair) {
            row[std::size_t(2 * pair - 1)] = static_cast<float>(results[pair][0]);
            row[std::size_t(2 * pair)] = static_cast<float>(results[pair][1]);
        }
    }
}

void LoadParamToChannel(Session& s, int c, const std::string& p, int last, bool toMemory) {
    const int col = FirstColumnOf(p);
    const auto& rows = s.files.LoadMeas.LoadedData;
    CSplineObject splineRe(&s.host), splineIm(&s.host);
    for (int i = 0; i <= last; ++i) {
        splineRe.XYAdd(rows[std::size_t(i)][0], rows[std::size_t(i)][std::size_t(col)]);
        splineIm.XYAdd(rows[std::size_t(i)][0], rows[std::size_t(i)][std::size_t(col + 1)]);
    }
    splineRe.DoCoeffs();
    splineIm.DoCoeffs();

    PlanArray<double>* liveRe = nullptr;
    PlanArray<double>* liveIm = nullptr;
    LiveArraysOf(s.measured, p, liveRe, liveIm);
    const SweepPlan& plan = s.sweepPlan;
    for (int k = 1; k <= plan.NumPoints; ++k) {
        const double f = plan.StartFreq + (k - 1) * plan.StepFreq;
        double re = 0, im = 0;
        if (last == 0) {
            // One row has no interval to interpolate in: it holds across the plan.
            re = rows[0][std::size_t(col)];
            im = rows[0][std::size_t(col + 1)];
        } else {
            re = splineRe.GetYValue(f);
            im = splineIm.GetYValue(f);
        }
        if (toMemory) {
            s.traces.MemoryData(c, k, 1) = re;
            s.traces.MemoryData(c, k, 2) = im;
        } else {
            (*liveRe)[std::size_t(k - 1)] = re;
            (*liveIm)[std::size_t(k - 1)] = im;
        }
    }
    if (toMemory) {
        DisplayRecord& d = s.display.Channel[c];
        d.MemValid = true;
        d.MemParam = d.Parameter;
        s.traces.MemoryStored = true;
    }
    s.host.RedrawGraphs();
}

bool LoadTouchstoneFile(Session& s, const std::string& path) {
    LoadMeasWindow& window = s.files.LoadMeas;
    try {
        const std::string text = ReadTextFile(path);
        const TouchstoneRead read = ReadTouchstoneText(text, window);
        const int params = ParameterCountFor(read.n);
        // Checked before any channel is touched, so a file of the wrong shape
        // loads nothing at all.
        if (params == 0)
            throw RuntimeError(ErrorNumber::SubscriptOutOfRange, "LoadMeas",
                               "Unsupported number of values in a data row");
        ConvertLoadedData(read, window);

        const bool toMemory = window.DestinationOption == 1;
        const std::string& layout = s.display.DisplayLayout;
        int first = 0, lastChannel = -1;
        if (layout == "one") first = lastChannel = 1;
        if (layout == "all") first = 1, lastChannel = 4;
        if (layout == "one-two") first = 1, lastChannel = 2;
        if (layout == "three-four") first = 3, lastChannel = 4;
        for (int c = first; c <= lastChannel && c >= 1; ++c) {
            const std::string& p = s.display.Channel[c].Parameter;
            if (p == "S11" || (p == "S21" && params >= 2) ||
                ((p == "S12" || p == "S22") && params == 4))
                LoadParamToChannel(s, c, p, read.last, toMemory);
        }
        return true;
    } catch (const RuntimeError& e) {
        s.host.MsgBox(kInvalidData + e.description, kCaption, MsgButtons::OK, MsgIcon::Exclamation);
    } catch (const std::exception& e) {
        s.host.MsgBox(std::string(kInvalidData) + e.what(), kCaption, MsgButtons::OK,
                      MsgIcon::Exclamation);
    }
    return false;
}

void ReadTouchstoneFile(Session& s) {
    const std::string name =
        s.host.OpenFileDialog("Load Touchstone Data", kSpFilter, s.paths.UserDataDir);
    if (name.empty()) return;
    LoadTouchstoneFile(s, name);
}

void LoadMeasClose_Click(Session& s) {
    s.host.HideWindow(kWindow);
}

} // namespace vesk

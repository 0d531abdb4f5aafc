/*
 * Turns plan-file text into a SigGenPlan without touching any other state. Lines splits the text,
 * and the header loop then walks comma-separated fields line by line: it upper-cases the tags,
 * keeps the last type tag seen, and reads the value that follows a value tag. The "[PLAN]" tag
 * ends the header, and each later line becomes an entry only if SplitPlanLine gives it exactly the
 * field count for its kind. EntryLevel holds entry levels to their range.
 */
#include "siggen/SigGenPlanFile.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vesk {
namespace {

// Copies the text between non-overlapping matches, scanning left to right, so "a,,b" with "," to "
// " gives "a  b".
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A header field: blanks around it ignored, quotes around it removed.
std::string Field(std::string_view raw) {
    // Only spaces and tabs are trimmed, and the quotes go only after that, so `  "10" ` gives 10.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!raw.empty() && blank(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && blank(raw.back()))
        raw.remove_suffix(1);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

// The text split into lines (CR LF, LF or CR).
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A CR LF pair counts as one break and a final break adds no empty line. Empty lines between
    // breaks are kept, so "a\r\n\nb" gives "a", "", "b", all as views into `text`.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// An entry level is held to -20 dBm and to 10 dBm, or 6 dBm above 3 GHz: 8 at 4 GHz gives 6, and
// -30 gives -20.
double EntryLevel(double level, double frequencyHz) {
    level = std::max(level, -20.0);
    return std::min(level, frequencyHz > 3e9 ? 6.0 : 10.0);
}

} // namespace

std::vector<std::string> SplitPlanLine(std::string_view line) {
    // Commas become blanks before the runs collapse. Runs of five, four, three and then two blanks
    // each shrink to one, so nine blanks end as one (9→5→2→1).
    std::string text = ReplaceAll(std::string(line), ",", " ");
    for (std::string_view run : {"     ", "    ", "   ", "  "})
        text = ReplaceAll(text, run, " ");
    std::replace(text.begin(), text.end(), ' ', ',');
    // Tabs turn into separators only after the collapse, so "1\t\t2" gives "1", "", "2". A leading
    // or trailing separator also adds an empty field, which changes the count the entry check
    // compares.
    std::replace(text.begin(), text.end(), '\t', ',');
    std::vector<std::string> fields;
    std::size_t start = 0;
    // An empty line still yields one empty field.
    for (;;) {
        const std::size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

SigGenPlan ParseSigGenPlan(std::string_view text, SigGenPlanKind kind, const SigGenPlanHeader& held,
                           double maxFrequencyMHz) {
    // A complex plan has no rival tag, and the empty string turns off the check that clears
    // `valid`.
    const char* ownTag = kind == SigGenPlanKind::Frequency ? "[FREQUENCYSWEEP]"
                         : kind == SigGenPlanKind::Level   ? "[LEVELSWEEP]"
                                                           : "[COMPLEXSWEEP]";
    const char* otherTag = kind == SigGenPlanKind::Frequency ? "[LEVELSWEEP]"
                           : kind == SigGenPlanKind::Level   ? "[FREQUENCYSWEEP]"
                                                             : "";
    const std::size_t entryFields = kind == SigGenPlanKind::Complex ? 3 : 2;
    // Dwell read from a header is held to at least 20 us for complex plans and 26 us for the
    // others.
    const std::int32_t minDwell = kind == SigGenPlanKind::Complex ? 20 : 26;

    SigGenPlan plan;
    // Header values the file leaves out keep the ones held before the read.
    static_cast<SigGenPlanHeader&>(plan) = held;
    const std::vector<std::string_view> lines = Lines(text);

    // Header: fields up to a comma or a line end, a value field after its tag.
    std::string pendingTag;
    std::size_t line = 0;
    bool inPlan = false;
    // After "[PLAN]" the inner break ends the line and ++line moves past it, so entries start on
    // the next line and text after "[PLAN]" on its own line is ignored.
    for (; line < lines.size() && !inPlan; ++line) {
        std::string_view rest = lines[line];
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string field = Field(rest.substr(0, comma));
            // A pending tag takes the next field, even when that field is on the next line.
            if (!pendingTag.empty()) {
                const double v = Val(field);
                if (pendingTag == "[LEVEL]") plan.level = std::clamp(v, -20.0, 10.0);
                if (pendingTag == "[DWELL]") {
                    plan.dwellRead = true;
                    // NaN becomes 0 and so the minimum dwell, and dwell is held to at most 65500.
                    plan.dwellUs = static_cast<std::int32_t>(
                        std::clamp(Int(std::isnan(v) ? 0 : v), double(minDwell), 65500.0));
                }
                if (pendingTag == "[FREQUENCY]") {
                    plan.frequencyRead = true;
                    // The value is in MHz with its sign dropped, so "-100" gives 100 MHz, or 1e8
                    // Hz.
                    plan.frequencyHz = std::clamp(std::abs(v), 0.3, maxFrequencyMHz) * 1e6;
                }
                pendingTag.clear();
            } else {
                const std::string tag = Upper(field);
                if (!tag.empty() && tag.front() == '[') plan.tags.push_back(tag);
                if (tag == ownTag) plan.valid = true;
                // The last type tag read decides `valid`, so a frequency file with "[LEVELSWEEP]"
                // after "[FREQUENCYSWEEP]" is refused.
                if (*otherTag && tag == otherTag) plan.valid = false;
                // A frequency plan has a level to read, the others a frequency.
                const bool valueTag =
                    tag == "[DWELL]" ||
                    (kind == SigGenPlanKind::Frequency ? tag == "[LEVEL]" : tag == "[FREQUENCY]");
                if (valueTag) pendingTag = tag;
                if (tag == "[PLAN]") {
                    inPlan = true;
                    break; // the rest of the file is entries
                }
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }

    for (; line < lines.size(); ++line) {
        if (lines[line].empty()) continue;
        const std::vector<std::string> f = SplitPlanLine(lines[line]);
        // Lines with the wrong field count are skipped without notice, and entryLines keeps the
        // 1-based file line of each one taken.
        if (f.size() != entryFields) continue;
        plan.entryLines.push_back(static_cast<std::int32_t>(line + 1));
        switch (kind) {
        case SigGenPlanKind::Frequency:
            plan.values.push_back(std::abs(Val(f[1])) * 1e6);
            break;
        case SigGenPlanKind::Level:
            // Levels are limited by the frequency the header left, whether it was read or held.
            plan.values.push_back(EntryLevel(Val(f[1]), plan.frequencyHz));
            break;
        case SigGenPlanKind::Complex: {
            const double phase = Val(f[1]);
            // A negative phase makes the whole plan invalid, yet it is still stored.
            if (phase < 0) plan.valid = false;
            plan.phases.push_back(phase);
            plan.values.push_back(EntryLevel(Val(f[2]), plan.frequencyHz));
            break;
        }
        }
    }
    return plan;
}

} // namespace vesk

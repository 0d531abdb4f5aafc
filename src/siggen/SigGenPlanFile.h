#pragma once

// The signal generator utility's plan files: a type tag, header values
// after their tags, then "[PLAN]" and one entry a line. The program reads
// them and writes none.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum class SigGenPlanKind { Frequency, Level, Complex };

// The most entries a list or plan holds: as many as a sweep plan has points.
inline constexpr std::int32_t kMaxSigGenEntries = 10001;

// The header values a reader holds before it reads a file; a value the file
// leaves out keeps the one held.
struct SigGenPlanHeader {
    double level = 0;       // "[LEVEL]", dBm (frequency plans)
    double frequencyHz = 0; // "[FREQUENCY]" (level and complex plans)
    std::int32_t dwellUs = 0;
};

// What one file gives, before it is taken into the window's state.
struct SigGenPlan : SigGenPlanHeader {
    bool valid = false; // its own type tag was read, and no reason to refuse it
    // What this file itself gave before "[PLAN]", whatever was held before it.
    bool dwellRead = false, frequencyRead = false;
    std::vector<double> values;           // frequencies (Hz) or levels (dBm)
    std::vector<double> phases;           // complex plans: degrees
    std::vector<std::string> tags;        // the header's tags in file order, upper case
    std::vector<std::int32_t> entryLines; // the file line (from 1) of each entry
};

// Reads a plan file's text into a plan of `kind`, starting from the header
// values `held` before the read: the held CW frequency also limits entry
// levels when the file gives no "[FREQUENCY]" before its "[PLAN]".
// `maxFrequencyMHz` limits a "[FREQUENCY]" (8192 MHz, 6080 in the automation
// library). Header values read are held to their ranges; entry levels to
// -20 dBm and +10 dBm (+6 dBm above 3 GHz). The entries are counted whatever
// their number.
SigGenPlan ParseSigGenPlan(std::string_view text, SigGenPlanKind kind, const SigGenPlanHeader& held,
                           double maxFrequencyMHz = 8192);

// The fields of one "[PLAN]" line: commas and runs of blanks and tabs become
// one separator each, the way the plan files are written by hand.
std::vector<std::string> SplitPlanLine(std::string_view line);

} // namespace vesk

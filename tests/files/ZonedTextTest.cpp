// The quick text of the measurement files against the item-by-item layout it
// replaced (PrintLine with Format): the bytes must not change.
#include "FilesTestSupport.h"

#include "files/MeasFileWriter.h"
#include "files/ZonedText.h"

#include "core/Complex.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "core/PrintLine.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vesk::test {
namespace {

// Patterns to compare; all of them except ###0.000 also appear in ItemByItemRows below.
const char* const kPatterns[] = {"###0.0000",  "#0.00###", "0.00#E-#", "##0.00",
                                 "0.0000E-00", "###0.000", "#0.00##"};

// FilePattern::Append must give the same text as Format for every value, through both the double
// and the float overloads.
TEST(ZonedText, PatternsGiveFormatsTextForEveryValue) {
    // Hand-picked edges: signed zero, decimal ties such as 2.675 and 179.995, values just under a
    // power of ten where rounding carries a digit, huge and subnormal values, infinities and NaN.
    std::vector<double> values = {0,
                                  -0.0,
                                  1,
                                  -1,
                                  0.5,
                                  0.125,
                                  2.675,
                                  1.00005,
                                  0.000125,
                                  -0.000125,
                                  45.125,
                                  999.99995,
                                  9.9995,
                                  0.99995,
                                  0.099995,
                                  1e-5,
                                  4.99999e-6,
                                  5e-6,
                                  123456789.123456,
                                  6000,
                                  0.3,
                                  1e15,
                                  1e22,
                                  1e23,
                                  1e-300,
                                  5e-324,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  179.995,
                                  -179.995,
                                  0.0049999999999999,
                                  9.5e-5};
    // A fixed seed, so a failing value comes back on every run.
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> decade(-12, 12), unit(0, 1);
    for (int i = 0; i < 20000; ++i) {
        // Log-uniform magnitude from 1e-12 to 1e12, with a random sign.
        const double v = std::pow(10.0, decade(random)) * (unit(random) < 0.5 ? -1 : 1);
        values.push_back(v);
        // Values with few digits land on rounding ties.
        values.push_back(std::round(v * 1e4) / 1e4 + 5e-5 * (i % 3 - 1));
        // Angles on a 0.005-degree grid from -90 to 90, such as -89.995, which sit on ties for
        // ##0.00.
        values.push_back(std::round(unit(random) * 36000) / 200 - 90);
    }
    for (const char* pattern : kPatterns) {
        const FilePattern quick(pattern);
        for (double v : values) {
            std::string text;
            quick.Append(v, text);
            ASSERT_EQ(text, Format(v, pattern)) << pattern << " " << v;
            text.clear();
            // The float overloads are checked on the same values narrowed to float.
            const float f = static_cast<float>(v);
            quick.Append(f, text);
            ASSERT_EQ(text, Format(f, pattern)) << pattern << " float " << f;
        }
    }
}

// The rows as they were built before: item by item, Format per field.
std::string ItemByItemRows(const Session& s, const std::string& kind, NumericFlavour flavour) {
    // Only the data rows, with no header. Check entries 1 to 4 select the S11, S21, S12 and S22
    // columns, and entry 6 selects the raw arrays over the corrected ones.
    const SaveMeasState& w = s.files.SaveMeas;
    const bool server = flavour == NumericFlavour::Server;
    const char* names[] = {"", "S11", "S21", "S12", "S22"};
    std::string out;
    const MeasuredSParams& m = s.measured;
    // The Server flavour never uses the raw data, whatever entry 6 holds.
    const bool raw = !server && w.Check.at(6);
    // Row 0 is left empty so that rows 1 to 4 line up with names and with the Check entries.
    const PlanArray<double>* arrays[5][2] = {
        {nullptr, nullptr},
        {raw ? &m.RawS11Re : &m.CorrS11Re, raw ? &m.RawS11Im : &m.CorrS11Im},
        {raw ? &m.RawS21Re : &m.CorrS21Re, raw ? &m.RawS21Im : &m.CorrS21Im},
        {raw ? &m.RawS12Re : &m.CorrS12Re, raw ? &m.RawS12Im : &m.CorrS12Im},
        {raw ? &m.RawS22Re : &m.CorrS22Re, raw ? &m.RawS22Im : &m.CorrS22Im}};
    for (int k = 1; k <= s.sweepPlan.NumPoints; ++k) {
        PrintLine line;
        // The frequency in MHz; k counts from 1, so the first row is StartFreq.
        const double mhz = (s.sweepPlan.StartFreq + (k - 1) * s.sweepPlan.StepFreq) / 1000000;
        // The Touch kind fixes the frequency at ###0.0000; the other kinds use PrintLine's Number.
        if (kind == "Touch")
            line.Item(Format(mhz, "###0.0000"));
        else
            line.Number(mhz);
        line.ZoneBreak();
        for (int p = 1; p <= 4; ++p) {
            if (!w.Check.at(std::size_t(p))) continue;
            double re = (*arrays[p][0])[k - 1], im = (*arrays[p][1])[k - 1];
            // Memory maths applies to every flavour except Server.
            if (!server) ApplyMemMath(s, names[p], k, re, im);
            // The Real kind writes the real and imaginary parts in exponent form and skips the
            // magnitude and phase.
            if (kind == "Real") {
                line.Item(Format(re, "0.0000E-00")).ZoneBreak();
                line.Item(Format(im, "0.0000E-00")).ZoneBreak();
                continue;
            }
            // For Server, #0.00## is used only for S12 in LogMag, and #0.00### otherwise. For
            // other flavours, S11 and S22 use #0.00### and S21 and S12 use 0.00#E-#.
            const char* pattern = server ? ((p == 3 && kind == "LogMag") ? "#0.00##" : "#0.00###")
                                         : ((p == 1 || p == 4) ? "#0.00###" : "0.00#E-#");
            // LogMag writes dB; Touch and Mag write the linear magnitude.
            const double mag = kind == "LogMag" ? LogMagDb(re, im, flavour) : Magnitude(re, im);
            line.Item(Format(mag, pattern)).ZoneBreak();
            line.Item(Format(PhaseDeg(re, im, flavour), "##0.00")).ZoneBreak();
        }
        // Each row ends with a single-space item.
        line.Item(" ");
        out += line.Line();
    }
    return out;
}

class ZonedTextFiles : public FilesFixture {};

TEST_F(ZonedTextFiles, FilesAreByteForByteThoseOfTheItemByItemLayout) {
    struct Plan {
        double start, step;
        int points;
    };
    // 101 points from 300 kHz in steps of 59997 kHz end at exactly 6000 MHz. The last plan has a
    // zero step, so all 3 of its points share 50 MHz.
    const std::vector<Plan> plans = {{300e3, 59997e3, 101},
                                     {1e6, (6e9 - 1e6) / 10000, 10001},
                                     {1234567.891, 333333.3333, 401},
                                     {50e6, 0, 3}};
    struct Kind {
        int option;
        std::string kind;
    };
    // Options 3 and 5 both give Touch rows; options 4, 1 and 2 give LogMag, Mag and Real.
    const std::vector<Kind> kinds = {
        {3, "Touch"}, {5, "Touch"}, {4, "LogMag"}, {1, "Mag"}, {2, "Real"}};
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> unit(-1, 1), decade(-7, 1);
    MeasuredSParams& m = s->measured;
    // All 16 arrays are filled up to kMaxPlanPoints, so every plan reads set data. Every 97th
    // point is exactly zero, and the others range from about 1e-7 to 10 in size.
    for (PlanArray<double>* a :
         {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re, &m.CorrS12Im,
          &m.CorrS22Re, &m.CorrS22Im, &m.RawS11Re, &m.RawS11Im, &m.RawS21Re, &m.RawS21Im,
          &m.RawS12Re, &m.RawS12Im, &m.RawS22Re, &m.RawS22Im})
        for (int k = 0; k < kMaxPlanPoints; ++k)
            (*a)[k] = k % 97 == 0 ? 0 : unit(random) * std::pow(10.0, decade(random));
    // Memory maths on S21 through channel 2.
    s->display.Channel[2].Parameter = "S21";
    s->display.Channel[2].MemValid = true;
    s->display.DisplayMode = "Memory+";
    s->display.MemoryMath = "Divide";
    for (int k = 1; k <= kMaxPlanPoints; ++k) {
        s->traces.MemoryData(2, k, 1) = 0.5 + 0.001 * (k % 13);
        s->traces.MemoryData(2, k, 2) = k % 5 == 0 ? 0 : -0.25;
    }

    // 4 plans, 5 kinds, 2 flavours and 2 variants make 80 files.
    for (const Plan& plan : plans)
        for (const Kind& kind : kinds)
            for (NumericFlavour flavour : {NumericFlavour::Desktop, NumericFlavour::Server})
                for (int variant = 0; variant < 2; ++variant) {
                    SCOPED_TRACE(kind.kind + " option " + std::to_string(kind.option) + " points " +
                                 std::to_string(plan.points) + " variant " +
                                 std::to_string(variant));
                    SetPlan(plan.start, plan.step, plan.points);
                    // Reset on every run, so that Check entries set by one variant do not carry
                    // into the next.
                    s->files.SaveMeas = InitialSaveMeasState(flavour);
                    SaveMeasOption_Click(*s, kind.option, flavour);
                    // Variant 1: uncorrected data, or memory maths, and S12 cleared.
                    s->files.SaveMeas.Check.at(5) = variant == 1 && plan.points % 2 == 1;
                    s->files.SaveMeas.Check.at(6) = variant == 1 && plan.points % 2 == 0;
                    // Clearing entry 3 drops the S12 column from both the file and the reference
                    // rows.
                    if (variant == 1) s->files.SaveMeas.Check.at(3) = false;
                    const std::string text = MeasFileText(*s, {"d", "t"}, flavour);
                    const std::string rows = ItemByItemRows(*s, kind.kind, flavour);
                    // The file text may begin with a header, so the rows must match its tail.
                    ASSERT_GE(text.size(), rows.size());
                    EXPECT_TRUE(text.compare(text.size() - rows.size(), rows.size(), rows) == 0);
                    // Only the Touch kind may put text before the rows; for every other kind the
                    // file must be exactly the rows.
                    if (kind.kind != "Touch") {
                        EXPECT_EQ(text.size(), rows.size());
                    }
                }
}

} // namespace
} // namespace vesk::test

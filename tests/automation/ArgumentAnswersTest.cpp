// What the methods answer for arguments they refuse, and the description
// that names the argument, through the late-bound call a script makes; and
// what they do with the values they take as they stand.
#include "AutomationFixture.h"
#include "TraceKeywords.h"

#include "automation/ServerOps.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "support/HandEdited.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

#include <sys/stat.h>

namespace vesk::test {
namespace {

// What a row's call finds: no instrument; FND and a plan of 51 points from
// 50 MHz in 60 MHz steps; that and an S21 calibration on it.
// Before FND, after FND alone, after FND and a plan, and with an S21
// calibration too.
enum class Setup { None, Found, Plan, S21Cal };

struct Row {
    const char* method;
    std::vector<Variant> args;
    const char* answer;
    // "{dir}" in a text argument is the folder of the files below; the
    // description names such an argument's file as every message names one
    // (ShownFileName: a long name by its start and its length).
    const char* description;
    Setup setup = Setup::Plan;
};

std::ostream& operator<<(std::ostream& out, const Row& r) {
    out << r.method << "(";
    for (std::size_t k = 0; k < r.args.size(); ++k)
        out << (k ? ", " : "") << (r.args[k].IsText() ? "\"" : "") << r.args[k].ToText()
            << (r.args[k].IsText() ? "\"" : "");
    return out << ")";
}

class ArgumentAnswers : public AutomationTest, public ::testing::WithParamInterface<Row> {};

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The refusals that list the GetData keywords, from the format table.
const std::string kNotAKeyword = "MeasType = \"XYZ\": not " + TableKeywords(AnyKeywordRow);
const std::string kNotAMemoryKeyword = "MeasType = \"TD\": not " + TableKeywords(MemoryKeywordRow);
const std::string kPhaseHasNoBand =
    "MeasType = \"PHASE\": -3DB measures " + TableKeywords(DecibelBandRow) + " traces only";
const std::string kTdHasNoBand =
    "MeasType = \"TD\": +6DB measures " + TableKeywords(DecibelBandRow) + " traces only";

// SetEnhance's refusal of an unknown keyword, from its table: "A, B or C".
const std::string kNotAnEnhancement = [] {
    const std::vector<std::string> words = ops::EnhanceKeywords();
    std::string text = "para = \"XYZ\": not ";
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}();

const std::vector<Row> kRows = {
    // SetFreqPlan (Fstart, Fstep, i, P, b): the first rule broken is named.
    {"SetFreqPlan",
     {1000, 1, 101, 0, 5},
     "Error (invalid value)",
     "b = 5: outside 10 to 140000 Hz"},
    {"SetFreqPlan",
     {1000, 1, 101, 0, 140001},
     "Error (invalid value)",
     "b = 140001: outside 10 to 140000 Hz"},
    {"SetFreqPlan", {1000, 1, 1, 0, 1000}, "Error (invalid value)", "i = 1: not 2 to 10001 points"},
    // 10001.5 points round to 10002.
    {"SetFreqPlan",
     {1, 0.0001, 10001.5, 0, 1000},
     "Error (invalid value)",
     "i = 10001.5: not 2 to 10001 points"},
    {"SetFreqPlan",
     {1000, 1, "abc", 0, 1000},
     "Error (invalid value)",
     "i = \"abc\": not a number (Type mismatch)"},
    {"SetFreqPlan",
     {1000, 1, 40000, 0, 1000},
     "Error (invalid value)",
     "i = 40000: outside -32768 to 32767, a 16-bit whole number (Overflow)"},
    {"SetFreqPlan",
     {1000, -1, 101, 0, 1000},
     "Error (invalid value)",
     "Fstep = -1: from 1000 MHz in steps of -1 MHz, the stop frequency would be 900 MHz, below "
     "the start"},
    {"SetFreqPlan", {0.2, 1, 101, 0, 1000}, "Error (invalid value)", "Fstart = 0.2: below 0.3 MHz"},
    {"SetFreqPlan",
     {5000, 20, 101, 0, 1000},
     "Error (invalid value)",
     "i = 101: from 5000 MHz in steps of 20 MHz, the stop frequency would be 7000 MHz, above "
     "6010 MHz"},
    // The argument to change is blamed: the start above its own range, a
    // step that takes even the second point above 6010 MHz; a count that
    // fewer points would bring within (the row above).
    {"SetFreqPlan",
     {7000, 1, 101, 0, 1000},
     "Error (invalid value)",
     "Fstart = 7000: above 6000 MHz"},
    {"SetFreqPlan",
     {std::ldexp(1.0, 70), 1, 101, 0, 1000},
     "Error (invalid value)",
     "Fstart = 1.18059162071741E+21: above 6000 MHz"},
    {"SetFreqPlan",
     {1000, std::ldexp(1.0, 70), 101, 0, 1000},
     "Error (invalid value)",
     "Fstep = 1.18059162071741E+21: from 1000 MHz in steps of 1.18059162071741E+21 MHz, the stop "
     "frequency would be 1.18059162071741E+23 MHz, above 6010 MHz"},
    {"SetFreqPlan",
     {5995, 20, 2, 0, 1000},
     "Error (invalid value)",
     "Fstep = 20: from 5995 MHz in steps of 20 MHz, the stop frequency would be 6015 MHz, above "
     "6010 MHz"},
    {"SetFreqPlan",
     {5995, 15, 3, 0, 1000},
     "Error (invalid value)",
     "i = 3: from 5995 MHz in steps of 15 MHz, the stop frequency would be 6025 MHz, above 6010 "
     "MHz"},
    // A count beyond its own range is blamed for that, before the stop it
    // would make: fewer points within the range may still end too high.
    {"SetFreqPlan",
     {1000, 1, 10002, 0, 1000},
     "Error (invalid value)",
     "i = 10002: not 2 to 10001 points"},
    {"SetFreqPlan", {1000, 1, 0, 0, 1000}, "Error (invalid value)", "i = 0: not 2 to 10001 points"},
    // Rounded up, the count's last point would sweep above the range.
    {"SetFreqPlan",
     {4, 29.95, 201.5, 0, 1000},
     "Error (invalid value)",
     "i = 201.5: rounded to 202 points, the last point would be 6023.95 MHz, above 6010 MHz"},
    {"SetFreqPlan",
     {1000, 1e-6, 101, 0, 1000},
     "Error (invalid value)",
     "Fstep = 1E-06: below 10 Hz (0.00001 MHz)"},
    {"SetFreqPlan",
     {1000, 1, 101, 7, 1000},
     "Error (invalid value)",
     "P = 7: outside -20 to 6 dBm"},
    {"SetFreqPlan",
     {1000, 1, 101, 0, 1000},
     "Error (invalid value)",
     "no instrument is open (FND first)",
     Setup::None},
    // GetData (para, MeasType, Pnt) and GetMem.
    {"GetData", {"S21", "LOGMAG", 52}, "Error", "Pnt = 52: beyond the plan's 51 points"},
    {"GetData", {"S33", "REAL", 1}, "Error", "para = \"S33\": not S11, S21, S12, S22 or RAWDATA"},
    {"GetData", {"S21", "XYZ", 2}, "Error", kNotAKeyword.c_str()},
    {"GetData",
     {"S11", "TD", 1},
     "Error",
     "MeasType = \"TD\": the time domain needs a plan of 1024 points, not 51"},
    {"GetMem",
     {"S11", "REAL", 0},
     "Error",
     "Pnt = 0: a memory trace is read one point at a time, 1 to 51"},
    {"GetMem", {"S13", "REAL", 1}, "Error", "para = \"S13\": not S11, S21, S12 or S22"},
    {"GetMem", {"S11", "TD", 1}, "Error", kNotAMemoryKeyword.c_str()},
    // FndPt (Freq, para, MeasType, Func): the frequency is checked for every function.
    {"FndPt", {0, "S21", "LOGMAG", "PK"}, "Error", "Freq = 0: outside 0.3 to 6080 MHz"},
    {"FndPt", {6081, "S21", "LOGMAG", "NORMAL"}, "Error", "Freq = 6081: outside 0.3 to 6080 MHz"},
    {"FndPt",
     {4000, "S21", "LOGMAG", "MIN"},
     "Error",
     "Freq = 4000: outside the plan, 50 to 3050 MHz"},
    {"FndPt",
     {500, "S21", "LOGMAG", "XYZ"},
     "Error",
     "Func = \"XYZ\": not NORMAL, PK, MIN, -3DB, -6DB, +3DB or +6DB"},
    {"FndPt", {500, "S21", "PHASE", "-3DB"}, "Error", kPhaseHasNoBand.c_str()},
    {"FndPt",
     {500, "S33", "LOGMAG", "PK"},
     "Error",
     "para = \"S33\": not S11, S21, S12, S22 or RAWDATA"},
    {"FndPt", {500, "S21", "TD", "+6DB"}, "Error", kTdHasNoBand.c_str()},
    {"FndPt",
     {500, "S21", "TD", "MIN"},
     "Error",
     "MeasType = \"TD\": the time domain needs a plan of 1024 points, not 51"},
    {"FndPt",
     {500, "RAWDATA", "LOGMAG", "PK"},
     "Error",
     "para = \"RAWDATA\": searched by NORMAL only"},
    // "NORMAL" answers the item of the point of Freq, whatever it is.
    {"FndPt",
     {500, "S33", "LOGMAG", "NORMAL"},
     "Error,9",
     "para = \"S33\": not S11, S21, S12, S22 or RAWDATA"},
    // SetLimits (Segment, para, FreqLow, FreqHigh, min, max): a value
    // refused resets the segment it names.
    {"SetLimits", {9, "S21", 100, 200, -20, -5}, "Error", "Segment = 9: not 1 to 8"},
    {"SetLimits", {0, "S21", 100, 200, -20, -5}, "Error", "Segment = 0: not 1 to 8"},
    {"SetLimits",
     {1, "S13", 100, 200, -20, -5},
     "Error",
     "para = \"S13\": not S11, S21, S12 or S22"},
    {"SetLimits",
     {1, "S21", 100, "abc", -20, -5},
     "Error",
     "FreqHigh = \"abc\": not a number (Type mismatch); segment 1 of S21 is reset, no limit before "
     "it left in force (TestLimits of S21 "
     "names it until it is set again)"},
    {"SetLimits",
     {1, "S21", 100, 200, "-20dB", -5},
     "Error",
     "min = \"-20dB\": not a number (Type mismatch); segment 1 of S21 is reset, no limit before it "
     "left in force (TestLimits of S21 "
     "names it until it is set again)"},
    {"SetLimits",
     {1, "S21", 100, 200, -20, 1e39},
     "Error",
     "max = 1E+39: outside -3.402823E+38 to 3.402823E+38, a 32-bit float (Overflow)"
     "; segment 1 of S21 is reset, no limit before it left in force (TestLimits of S21 "
     "names it until it is set again)"},
    // TestLimits (para, FreqLow, FreqHigh, MeasType).
    {"TestLimits",
     {"S21", 200, 100, "LOGMAG"},
     "Error",
     "FreqLow = 200: not below FreqHigh (100 MHz); 0 tests the whole plan"},
    {"TestLimits", {"S13", 0, 0, "LOGMAG"}, "Error", "para = \"S13\": not S11, S21, S12 or S22"},
    {"TestLimits",
     {"S21", 100, 4000, "LOGMAG"},
     "Error",
     "FreqHigh = 4000: beyond the plan's last point, 3050 MHz"},
    {"TestLimits", {"S21", 0, 0, "XYZ"}, "Error", kNotAKeyword.c_str()},
    {"TestLimits",
     {"S21", 0, 0, "TD"},
     "Error",
     "MeasType = \"TD\": the time domain needs a plan of 1024 points, not 51"},
    {"TestLimits",
     {"S21", "abc", 100, "LOGMAG"},
     "Error",
     "FreqLow = \"abc\": not a number (Type mismatch)"},
    {"TestLimits",
     {"S21", -1e9, 100, "LOGMAG"},
     "Error",
     "FreqLow = -1000000000: its point number overflows (Overflow)"},
    // SetEnhance (para, k): the value refused and what the keyword takes.
    {"SetEnhance", {"AVER", 0}, "Error", "k = 0: AVER takes 1 to 254 averages"},
    {"SetEnhance", {"AVER", 1}, "Error", "no instrument is open (FND first)", Setup::None},
    {"SetEnhance",
     {"EFFD", "abc"},
     "Error",
     "k = \"abc\": EFFD takes a dielectric constant of 1 to 50 (read as 0); it is 1 now"},
    {"SetEnhance", {"SMOO", 11}, "Error", "k = 11: SMOO takes 0 to 10 percent"},
    {"SetEnhance",
     {"BW", 1234},
     "Invalid parameter",
     "k = 1234: BW takes 10, 50, 100, 500, 1000, 5000, 10000, 15000, 35000, 70000 or 140000 Hz"},
    {"SetEnhance", {"SYNDWELL", 256}, "Invalid parameter", "k = 256: SYNDWELL takes 0 to 255"},
    {"SetEnhance", {"POWR", 11}, "Error", "k = 11: POWR takes -20 to 10 dBm"},
    {"SetEnhance", {"TDTIME", "1,1"}, "Error", "k = \"1,1\": t2 (1 ns) is not above t1 (1 ns)"},
    {"SetEnhance", {"TDTIME", "-6,1"}, "Error", "k = \"-6,1\": t1 (-6 ns) is below -5 ns"},
    {"SetEnhance",
     {"TDTIME", "0,170"},
     "Error",
     "k = \"0,170\": the span t2 - t1 (170 ns) is above 166.667 ns"},
    {"SetEnhance",
     {"TDTIME", "1,2,3"},
     "Error",
     "k = \"1,2,3\": TDTIME takes two times in ns, \"t1,t2\", not 3 fields"},
    {"SetEnhance",
     {"TDTIME", 5},
     "Error",
     "k = 5: TDTIME takes two times in ns, \"t1,t2\", not 1 field"},
    {"SetEnhance",
     {"TDP", "AUTO,RECT"},
     "Error",
     "k = \"AUTO,RECT\": TDP takes 3 to 5 comma-separated fields, not 2: "
     "\"mode,[ohm,]window,beta\", the mode AUTO, SHORT, OPEN or RES, ohm after RES only, the "
     "window RECT, RAISEDCOS or KAISERB, beta 1 to 10 after KAISERB and not read after the others, "
     "as in \"AUTO,RECT,\", \"RES,75,RECT,\" or \"AUTO,KAISERB,6\""},
    // After RECT the field is not read: a beta there changes nothing.
    {"SetEnhance", {"TDP", "AUTO,RECT,3"}, "OK", ""},
    {"SetEnhance", {"TDP", "OPEN,RAISEDCOS,x"}, "OK", ""},
    // The mode is looked at before the count.
    {"SetEnhance",
     {"TDP", "FOO,RECT"},
     "Error",
     "k = \"FOO,RECT\": the mode \"FOO\" is not AUTO, SHORT, OPEN or RES"},
    {"SetEnhance",
     {"TDP", "LOAD,RECT,"},
     "Error",
     "k = \"LOAD,RECT,\": the mode \"LOAD\" is not AUTO, SHORT, OPEN or RES"},
    {"SetEnhance",
     {"TDP", "RES,-1,RECT"},
     "Error",
     "k = \"RES,-1,RECT\": the resistance \"-1\" is not a finite number of 0 ohm or more"},
    {"SetEnhance",
     {"TDP", "AUTO, RECT,"},
     "Error",
     "k = \"AUTO, RECT,\": the window \" RECT\" is not RECT, RAISEDCOS or KAISERB"},
    {"SetEnhance",
     {"TDP", "AUTO,KAISERB,11"},
     "Error",
     "k = \"AUTO,KAISERB,11\": beta \"11\" is not 1 to 10"},
    {"SetEnhance", {"XYZ", 1}, "Error", kNotAnEnhancement.c_str()},
    {"SetEnhance",
     {"DEM1", "{dir}/missing.s2p"},
     "Error",
     "Cannot read {dir}/missing.s2p: File not found"},
    {"SetEnhance",
     {"DEM2", "{dir}/pipe"},
     "Error",
     "Cannot read {dir}/pipe: it is a named pipe, not a plain file"},
    {"SetEnhance",
     {"DEM2", "{dir}/utf16.s2p"},
     "Error",
     "Cannot read {dir}/utf16.s2p: the file is UTF-16 text"},
    {"SetEnhance",
     {"DEM1", "{dir}/damaged.s2p"},
     "Error",
     "Cannot read {dir}/damaged.s2p: at least two frequencies are needed to resample a network"},
    // SetCWmode (f, i, U, T) and SetTrig.
    {"SetCWmode", {0.1, 201, 0, 2}, "Invalid Frq parameter", "f = 0.1: outside 0.3 to 8100 MHz"},
    {"SetCWmode", {1000, 1, 0, 2}, "Invalid steps parameter", "i = 1: not 2 to 10001 points"},
    {"SetCWmode", {1000, 201, 0, 0.4}, "Invalid time parameter", "T = 0.4: outside 0.5 to 65 ms"},
    {"SetCWmode", {1000, 201, 7, 2}, "Invalid power parameter", "U = 7: outside -20 to 6 dBm"},
    {"SetTrig",
     {"free"},
     "Invalid argument",
     "para = \"free\": not Free, Positive or Negative, written exactly so"},
    {"SetRXQ",
     {},
     "No sweep set",
     "no plan is loaded in the instrument (SetFreqPlan or SetCWmode first)",
     Setup::Found},
    {"SetRXQ", {}, "No Response", "no instrument is open (FND first)", Setup::None},
    // Status, connection, measurement.
    {"GetInfo", {"FOO"}, "Error", "para = \"FOO\": not a keyword of GetInfo"},
    {"GetInfo", {"KITX1"}, "Error", "para = \"KITX1\": not a keyword of GetInfo"},
    {"CloseVNA", {}, "Error", "no instrument link is open", Setup::None},
    {"InsDiag", {}, "Tests not performed", "no instrument is open (FND first)", Setup::None},
    {"Measure", {"S21"}, "Error", "no instrument is open (FND first)", Setup::None},
    {"Measure",
     {"S21"},
     "No cal",
     "no calibration is in force (LoadCal, SelectCal, or MeasCal and AppCal first; a RAW "
     "measurement needs one too, of any type)"},
    {"Measure",
     {"s11"},
     "No valid cal",
     "para = \"s11\": the calibration in force (S21) does not measure it",
     Setup::S21Cal},
    // Reference plane and impedance.
    {"SetRef", {"S13", 0.1}, "Error", "para = \"S13\": not S11, S21, S12 or S22"},
    {"SetRef", {"S21", 10}, "Error", "k = 10: not between -10 and 10 m (both excluded)"},
    {"SetRef", {"S11", "1m"}, "Error", "k = \"1m\": not a number (Type mismatch)"},
    {"SetRef",
     {"S22", "auto"},
     "No Cal",
     "no calibration is in force: AUTO takes the plane from the corrected data"},
    {"SetSysZo",
     {75, "maybe"},
     "Error",
     "ExMatch = \"maybe\": not True, False or a number (Type mismatch)"},
    {"SetSysZo", {200, false}, "Error", "SysZo = 200: outside 11 to 199 ohm"},
    // A number, written out, beyond the double range is one all the same.
    {"SetSysZo", {75, "1e400"}, "Error", "ExMatch = \"1e400\": beyond a 64-bit float (Overflow)"},
    {"SetSysZo",
     {75, " -1.5E+999 "},
     "Error",
     "ExMatch = \" -1.5E+999 \": beyond a 64-bit float (Overflow)"},
    {"SetSysZo",
     {75, "1e400x"},
     "Error",
     "ExMatch = \"1e400x\": not True, False or a number (Type mismatch)"},
    // NaN compares unequal to 0: were it a truth value, it would be true.
    {"SetSysZo", {75, std::nan("")}, "Error", "ExMatch = NaN: not a finite number (Overflow)"},
    {"SetSysZo",
     {75, -std::numeric_limits<double>::infinity()},
     "Error",
     "ExMatch = -Inf: not a finite number (Overflow)"},
    {"ZConversion",
     {50, 75, std::nan(""), 0, 0, 0, 0, 0, 0, 0},
     "Error",
     "A11R = NaN: not a finite number"},
    {"ZConversion",
     {50, 75, 0, 0, 0, 0, 0, 0, 0, std::numeric_limits<double>::infinity()},
     "Error",
     "A22I = Inf: not a finite number"},
    {"ZConversion",
     {50, 75, 0, 0, "x", 0, 0, 0, 0, 0},
     "Error",
     "A21R = \"x\": not a number (Type mismatch)"},
    {"ZConversion",
     {"fifty", 75, 0, 0, 0, 0, 0, 0, 0, 0},
     "Error",
     "ZoOld = \"fifty\": not a number (Type mismatch)"},
    // A reference of 0 ohm turns a thru into a short, with a divisor of 0.
    {"ZConversion",
     {0, 50, 0, 0, 1, 0, 1, 0, 0, 0},
     "Error",
     "ZoOld = 0: 0 ohm is no reference impedance: the conversion of these S-parameters "
     "divides by 0 (Overflow)"},
    {"ZConversion",
     {50, 0, 0, 0, 1, 0, 1, 0, 0, 0},
     "Error",
     "ZoNew = 0: 0 ohm is no reference impedance: the conversion of these S-parameters "
     "divides by 0 (Overflow)"},
    {"ZConversion", {50, 75, 0, 0, 1, 0, 1, 0, 0, 0}, "0,0,1,0,1,0,0,0", ""},
    // Into or out of 0 ohm every set gives one answer: it stands, with why.
    {"ZConversion",
     {50, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     "1,0,0,0,0,0,1,0",
     "ZoNew = 0: 0 ohm is no reference impedance: the answer is the same whatever the "
     "S-parameters"},
    {"ZConversion",
     {50, 0, 0.3, -0.2, 0.5, 0.1, 0.5, 0.1, -0.4, 0},
     "1,0,0,0,0,0,1,0",
     "ZoNew = 0: 0 ohm is no reference impedance: the answer is the same whatever the "
     "S-parameters"},
    {"ZConversion",
     {0, 75, 0.3, -0.2, 0, 0, 0, 0, 0, 0},
     "-1,0,0,0,0,0,-1,0",
     "ZoOld = 0: 0 ohm is no reference impedance: the answer is the same whatever the "
     "S-parameters"},
    // Memory: "No Memory" before the arguments, which it names all the same.
    {"SaveToMem", {"S13"}, "Error", "para = \"S13\": not S11, S21, S12 or S22"},
    {"AppMemMath", {"S21", "/"}, "No Memory", "no trace is stored in memory (SaveToMem first)"},
    // Before any SaveToMem the memory reads -200 dB: the value stands, with why.
    {"GetMem", {"S21", "LOGMAG", 1}, "50000000,-200", ops::kEmptyMemoryRead},
    {"GetMem", {"S22", "PHASE", 51}, "3050000000,0", ops::kEmptyMemoryRead},
    {"AppMemMath",
     {"S21", "/ "},
     "No Memory",
     "Func = \"/ \": not /, +, - or RESTORE; and no trace is stored in memory (SaveToMem "
     "first)"},
    {"AppMemMath",
     {"S31", "+"},
     "No Memory",
     "para = \"S31\": not S11, S21, S12 or S22; and no trace is stored in memory (SaveToMem "
     "first)"},
    // Signal generator and amplifier tests.
    {"SetSigGen", {"XX", 1000, 0}, "Error", "Mode = \"XX\": not CW"},
    {"SetSigGen", {"CW", 1000, 0}, "Error", "no instrument is open (FND first)", Setup::None},
    {"SetSigGen", {"CW", 7000, 0}, "Error", "P1 = 7000: outside 0.3 to 6080 MHz"},
    {"SetSigGen", {"CW", 1000, 7}, "Error", "P2 = 7: outside -20 to 6 dBm (-100 turns it off)"},
    {"DoP1dBCal",
     {0, 0, 0.1},
     "Error",
     "the test needs an S21 or full calibration in force, not UnCal"},
    {"DoP1dBCal",
     {0, 0, 0.1},
     "Error (invalid freq)",
     "Ftest = 0.1: outside 0.3 to 6080 MHz (0 tests the whole plan)",
     Setup::S21Cal},
    {"DoP1dBCal",
     {0, 0, 4000},
     "Error (freq outside current cal span)",
     "Ftest = 4000: outside the plan, 50 to 3050 MHz",
     Setup::S21Cal},
    {"DoP1dBMeas", {}, "No cal", "no P1dB calibration is made (DoP1dBCal first)"},
    {"DoP1dBCal", {0, 0, 1000}, "Error", "no instrument is open (FND first)", Setup::None},
    {"DoP1dBMeas", {}, "No cal", "no instrument is open (FND first)", Setup::None},
    {"DoAMPMCal", {0, 0, 1000}, "Error", "no instrument is open (FND first)", Setup::None},
    {"DoAMPMMeas",
     {-10},
     "No calibration (AM to PM)",
     "no instrument is open (FND first)",
     Setup::None},
    // A plan outside the calibration's span: the calibration's own plan is
    // kept, and the reason says so in the words of the boxes.
    {"SetFreqPlan",
     {10, 60, 51, -5, 15000},
     "OK",
     "Start frequency outside existing calibration span. Calibration values will be restored",
     Setup::S21Cal},
    {"SetFreqPlan",
     {100, 100, 51, -5, 15000},
     "OK",
     "Stop frequency outside existing calibration span. Calibration values will be restored",
     Setup::S21Cal},
    {"SetFreqPlan", {110, 30, 51, -5, 15000}, "OK", "", Setup::S21Cal},
    {"DoAMPMCal", {0, 0, 0.1}, "Error", "Ftest = 0.1: outside 0.3 to 6080 MHz"},
    {"DoAMPMCal", {0, 0, 4000}, "Error", "Ftest = 4000: outside the plan, 50 to 3050 MHz"},
    {"DoAMPMMeas", {100}, "Invalid level (AM to PM)", "Ptest = 100: outside -60 to 30 dBm"},
    {"DoAMPMMeas",
     {0},
     "No calibration (AM to PM)",
     "no AM-to-PM calibration is made (DoAMPMCal first)"},
    // Calibration.
    {"MeasCal", {"S11", "OPEN"}, "Error", "no instrument is open (FND first)", Setup::None},
    {"MeasCal",
     {"XX", "OPEN"},
     "Error",
     "caltype = \"XX\": not S11, S21, S11+S21, ALL, ALLN or ALLUT"},
    {"MeasCal",
     {"S11", "thru"},
     "Invalid request",
     "Standard = \"thru\": not a standard of S11: OPEN, SHORT, LOAD"},
    {"MeasCal",
     {"ALL", "ISOLATION"},
     "Error",
     "Standard = \"ISOLATION\": not a standard of ALL: OPEN, SHORT, LOAD, THRU, ISOLATION0, "
     "ISOLATION1"},
    {"MeasCal",
     {"ALLN", "THRU"},
     "Error",
     "caltype = \"ALLN\": ALLN needs the thru data of the port-1 kit (SelectKit or SetKit with "
     "them first)"},
    {"AppCal",
     {"s11"},
     "Error (incomplete cal)",
     "the S11 calibration lacks the step(s) LOAD, SHORT, OPEN"},
    {"AppCal", {"XX"}, "Error", "caltype = \"XX\": not S11, S21, S11+S21, ALL, ALLN or ALLUT"},
    {"SelectCal", {"?"}, "Error", "no instrument is open (FND first)", Setup::None},
    {"LoadCal", {"?"}, "Error", "no instrument is open (FND first)", Setup::None},
    {"SaveCal", {"?"}, "Error", "no instrument is open (FND first)", Setup::None},
    {"LoadCal", {"{dir}/missing.cal"}, "Error", "Cannot read {dir}/missing.cal: File not found"},
    // An empty name is quoted, as a value is.
    {"LoadCal", {""}, "Error", "Cannot read \"\": File not found"},
    {"SelectCal", {""}, "Error", "Cannot read \"\": File not found"},
    {"SelectKit", {"", 1}, "Error", "Cannot read \"\": File not found"},
    {"SetEnhance", {"DEM1", ""}, "Error", "Cannot read \"\": File not found"},
    {"SaveCal", {""}, "Error reading data", "Cannot save \"\": Bad file name or number"},
    {"LoadCal",
     {"{dir}/damaged.cal"},
     "Error",
     "Cannot read {dir}/damaged.cal: a value on line {last line} cannot be read "
     "(Type mismatch); nothing was loaded, and the error flag is set"},
    {"SelectCal",
     {"{dir}/damaged.cal"},
     "Error",
     "Cannot read {dir}/damaged.cal: a value on line {last line} cannot be read "
     "(Type mismatch); nothing was loaded, and the error flag is set"},
    {"LoadCal",
     {"{dir}/cut.cal"},
     "Error",
     "Cannot load {dir}/cut.cal: the file ends before its last line \"EOF\" and may have been "
     "cut short"},
    {"SelectCal",
     {"{dir}/cut.cal"},
     "Error",
     "Cannot load {dir}/cut.cal: the file ends before its last line \"EOF\" and may have been "
     "cut short"},
    {"LoadCal",
     {"{dir}/status.cal"},
     "Error (type)statusfile04",
     "Cannot read {dir}/status.cal: it is not a calibration file; its first line is "
     "\"statusfile04\""},
    {"SelectCal",
     {"{dir}/pipe"},
     "Error",
     "Cannot read {dir}/pipe: it is a named pipe, not a plain file"},
    {"LoadCal",
     {"{dir}/folder"},
     "Error",
     "Cannot read {dir}/folder: it is a folder, not a plain file"},
    {"SaveCal",
     {"{dir}/folder"},
     "Error reading data",
     "Cannot save {dir}/folder: it is a folder, not a plain file"},
    {"SaveCal",
     {"{dir}/pipe"},
     "Error reading data",
     "Cannot save {dir}/pipe: it is a named pipe, not a plain file"},
    {"SaveCal",
     {"{dir}/none/x.cal"},
     "Error reading data",
     "Cannot write {dir}/none/x.cal: Path not found"},
    // Kits.
    {"SelectKit", {"?", 1}, "Error", "no instrument is open (FND first)", Setup::None},
    {"SelectKit",
     {"{dir}/missing.kit", 1},
     "Error",
     "Cannot read {dir}/missing.kit: File not found"},
    {"SelectKit",
     {"{dir}/damaged.kit", 2},
     "Error",
     "Cannot read {dir}/damaged.kit: the file ends before its last line \"EOF\" and may have "
     "been cut short"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "1", "{dir}/missing.dat", "0", ""},
     "Error",
     "Cannot read {dir}/missing.dat: File not found"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "0", "", "1", "{dir}/damaged.dat"},
     "Error",
     "Cannot read {dir}/damaged.dat: the file ends after 0 of its 201 rows (line 1); a thru "
     "data file holds 201 rows of MHz and the real and imaginary parts of S11, S21, S12 and S22, "
     "parted by commas"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "1", "{dir}/short.dat", "0", ""},
     "Error",
     "Cannot read {dir}/short.dat: the file ends after 200 of its 201 rows (line 200); a load "
     "data file holds 201 rows of MHz, real, imaginary, parted by commas"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, "1", "{dir}/words.dat", "0", ""},
     "Error",
     "Cannot read {dir}/words.dat: \"50 ohm\" is not a number (line 3); a load data file holds "
     "201 rows of MHz, real, imaginary, parted by commas"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "1", "{dir}/long.dat", "0", ""},
     "Error",
     "Cannot read {dir}/long.dat: the file holds 401 rows, not 201 (row 202 on line 202); a "
     "load data file holds 201 rows of MHz, real, imaginary, parted by commas"},
    // Text after the rows that is no row is passed over, and named.
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, "1", "{dir}/eof.dat", "0", ""},
     "OK",
     "the kit is set; {dir}/eof.dat: the text after its 201 rows is not read: \"EOF\" (line "
     "202)"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, "1", "{dir}/gap.dat", "0", ""},
     "Error",
     "Cannot read {dir}/gap.dat: line 7 holds 2 values where a row holds 3; a load data file "
     "holds 201 rows of MHz, real, imaginary, parted by commas"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, "1", "{dir}/huge.dat", "0", ""},
     "Error",
     "Cannot read {dir}/huge.dat: \"1e39\" is beyond a 32-bit float (line 2); a load data file "
     "holds 201 rows of MHz, real, imaginary, parted by commas"},
    {"SetKit",
     {"K", "Male", 0, "2mm", 0, 0, 0, 0, 0, 0, 0, 1, "0", "", "0", ""},
     "Error",
     "Koff2 = \"2mm\": not a number (Type mismatch)"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 1e39, 0, 1, "0", "", "0", ""},
     "Error",
     "OffLoss1 = 1E+39: outside -3.402823E+38 to 3.402823E+38, a 32-bit float (Overflow)"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "maybe", "", "0", ""},
     "Error",
     "MData = \"maybe\": not True, False or a number (Type mismatch)"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, std::nan(""), "", "0", ""},
     "Error",
     "MData = NaN: not a finite number (Overflow)"},
    {"SetKit",
     {"K", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "0", "", std::numeric_limits<double>::infinity(),
      ""},
     "Error",
     "TData = Inf: not a finite number (Overflow)"},
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each row on a state of its own: the description is the one its call left.
TEST_P(ArgumentAnswers, RefusalNamesTheArgument) {
    const Row& r = GetParam();
    if (r.setup == Setup::Found) {
        ASSERT_EQ(vna.FND(), 1234);
    }
    if (r.setup == Setup::Plan || r.setup == Setup::S21Cal) OpenWithPlan();
    if (r.setup == Setup::S21Cal) {
        ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    }
    // The files the rows read and write: missing, damaged, of another kind,
    // and paths that are no plain file.
    const std::string dir = home.File("files");
    std::filesystem::create_directories(dir + "/folder");
    ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(vna.SaveCal(dir + "/good.cal"), "OK");
    // As edited by hand, without its check: the reader then names what it finds.
    const std::string cal = WithoutTextCheck(ReadFileText(dir + "/good.cal"));
    // Half a file that still ends with its last line breaks off in a section
    // after a comma: the value the comma promises is missing on the line
    // broken off, "{last line}" in the rows.
    const std::size_t half = cal.rfind(',', cal.size() / 2 - 1) + 1;
    WriteFileText(dir + "/damaged.cal", cal.substr(0, half) + "\r\nEOF\r\n");
    const std::string brokenLine =
        std::to_string(std::count(cal.begin(), cal.begin() + std::ptrdiff_t(half), '\n') + 1);
    WriteFileText(dir + "/cut.cal", cal.substr(0, cal.size() / 2));
    WriteFileText(dir + "/status.cal", "statusfile04\r\nrest\r\n");
    WriteFileText(dir + "/damaged.s2p", "# MHz S RI R 50\n100 0 0\n");
    WriteFileText(dir + "/utf16.s2p", std::string("#\0 \0M\0H\0z\0\n\0", 12));
    WriteFileText(dir + "/damaged.kit", "\"Kit\"\r\n#TRUE#\r\n");
    WriteFileText(dir + "/damaged.dat", "1,0,0\r\n");
    std::string rows;
    for (int i = 1; i <= 200; ++i)
        rows += std::to_string(i) + ",0.01,-0.002\r\n";
    WriteFileText(dir + "/short.dat", rows);
    WriteFileText(dir + "/words.dat", "1,0.01,-0.002\r\n2,0.01,-0.002\r\n3,50 ohm,0\r\n" + rows);
    WriteFileText(dir + "/huge.dat", "1,0.01,-0.002\r\n2,0.01,1e39\r\n" + rows);
    std::string more = rows, gap = rows;
    for (int i = 201; i <= 401; ++i)
        more += std::to_string(i) + ",0.01,-0.002\r\n";
    WriteFileText(dir + "/long.dat", more);
    gap.replace(gap.find("7,0.01,-0.002"), 13, "7,0.01");
    WriteFileText(dir + "/gap.dat", gap + "201,0.01,-0.002\r\n");
    WriteFileText(dir + "/eof.dat", rows + "201,0.01,-0.002\r\nEOF\r\n");
    ASSERT_EQ(State().refusal, "");
    std::vector<Variant> args = r.args;
    for (Variant& a : args)
        if (a.IsText()) a = Variant(Replaced(a.ToText(), "{dir}", dir));
    EXPECT_EQ(vna.Invoke(VeskVNA_2::SlotOf(r.method), args).ToText(), r.answer);
    std::string description = Replaced(r.description, "{last line}", brokenLine);
    for (const Variant& a : r.args)
        if (a.IsText() && a.ToText().find("{dir}") != std::string::npos)
            description = Replaced(description, a.ToText(),
                                   ShownFileName(Replaced(a.ToText(), "{dir}", dir)));
    EXPECT_EQ(State().refusal, description);
}

INSTANTIATE_TEST_SUITE_P(Rows, ArgumentAnswers, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return CallRowName(kRows, info.index);
                         });

// A long value or file name is quoted by its start and its length: the
// reason after it stays whole within what a caller reads (1,024 bytes).
TEST_F(ArgumentAnswers, ALongValueLeavesTheReasonWhole) {
    OpenWithPlan();
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, std::string(100000, 'x'), 0, 1000), "Error (invalid value)");
    EXPECT_EQ(State().refusal, "i = \"" + std::string(64, 'x') +
                                   "...\" (100000 bytes): not a number (Type mismatch)");
    // Never cut inside a character: 64 bytes would end half way into an "é".
    std::string accents = "x";
    for (int k = 0; k < 100; ++k)
        accents += "\xC3\xA9";
    EXPECT_EQ(vna.SetTrig(accents), "Invalid argument");
    EXPECT_EQ(State().refusal, "para = \"" + accents.substr(0, 63) +
                                   "...\" (201 bytes): not Free, Positive or Negative, written "
                                   "exactly so");
    // A name longer than a folder may hold, read and written.
    const std::string name = home.File(std::string(300, 'n') + ".cal");
    const std::string shown =
        name.substr(0, 256) + "... (" + std::to_string(name.size()) + " bytes)";
    EXPECT_EQ(vna.LoadCal(name), "Error");
    EXPECT_EQ(State().refusal, "Cannot read " + shown + ": File name too long");
    EXPECT_EQ(vna.SaveCal(name), "Error reading data");
    EXPECT_EQ(State().refusal, "Cannot write " + shown + ": File name too long");
}

// Values the methods take as they stand: rounded, read as every point, or
// stored in either order. None of them is refused.
TEST_F(ArgumentAnswers, ValuesTakenAsTheyStand) {
    OpenWithPlan();
    // A bandwidth that is none of the eleven keeps the one in force.
    ASSERT_EQ(vna.SetEnhance("BW", 15000), "OK");
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 101, 0, 12345), "OK");
    EXPECT_EQ(vna.GetInfo("BWSET"), "15000");
    // The count is rounded, halves to even; the stop is that of the count given.
    EXPECT_EQ(vna.SetFreqPlan(1000, 1, 201.5, 0, 1000), "OK");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "1000000000,1200500000,1000000,202,0");
    EXPECT_EQ(vna.GetInfo("BWSET"), "1000");
    // A point of 0 or below is every point; halves go to the even point.
    MeasuredSParams& m = State().session.measured;
    for (int k = 0; k < 202; ++k)
        m.CorrS21Re[k] = k < 2 ? 1 : 0.5; // 0 dB, then -6 dB
    MarkMeasured(1);
    const std::string all = vna.GetData("S21", "LOGMAG", 0);
    EXPECT_EQ(ops::SplitCommas(all).size(), 2u * 202);
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", -1), all);
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", -32768), all);
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", 2.5), vna.GetData("S21", "LOGMAG", 2));
    EXPECT_EQ(vna.GetData("S21", "LOGMAG", 3.5), vna.GetData("S21", "LOGMAG", 4));
    // A minimum above the maximum is stored as given and fails every point
    // it covers (both limits where the value lies between them); a low end
    // above the high one is stored too, and covers none: the test of it
    // passes, saying so.
    EXPECT_EQ(vna.SetLimits(1, "S21", 1000, 1001, 10, -10), "OK");
    EXPECT_EQ(vna.SetLimits(1, "S21", "?", 0, 0, 0), "1000000000,1001000000,10,-10");
    auto both = [&](int point) {
        const std::string f = GeneralNumber(1e9 + (point - 1) * 1e6);
        return f + " MaxLimit =-10 Actual =0 " + f + " MinLimit =10 Actual =0 ";
    };
    EXPECT_EQ(vna.TestLimits("S21", 0, 0, "LOGMAG"), both(1) + both(2));
    EXPECT_EQ(State().refusal, "");
    EXPECT_EQ(vna.SetLimits(1, "S21", 1001, 1000, 10, -10), "OK");
    EXPECT_EQ(vna.SetLimits(1, "S21", "?", 0, 0, 0), "1001000000,1000000000,10,-10");
    EXPECT_EQ(vna.TestLimits("S21", 0, 0, "LOGMAG"), "Pass");
    EXPECT_EQ(State().refusal, "none of the limit segments of S21 (1: 1001 to 1000 MHz, its ends "
                               "reversed) covers a point tested, from 1000 to 1201 MHz; nothing "
                               "was tested");
}

// Plans whose stop is exactly 6010 MHz, the top of the range, with steps
// that are not exact in binary: start + step * (n - 1) would land an ulp
// above it for each of these. A count rounded up is held to its last point,
// worked out as the stop is: at 6010 MHz it is taken, above it refused.
TEST_F(ArgumentAnswers, PlansEndingAtTheRangeTop) {
    OpenWithPlan();
    struct Plan {
        double start, step, count;
    };
    const Plan whole[] = {
        {108.94, 536.46, 12},
        {0.3, (6010 - 0.3) / 57, 58},
        {108.94, (6010 - 108.94) / 57, 58},
        {108.94, (6010 - 108.94) / 4095, 4096},
        {250.5, (6010 - 250.5) / 4095, 4096},
        // Rounded up (halves to even) to 12 and 102 points ending at 6010 MHz.
        {108.94, 536.46, 11.5},
        {51, 59, 101.5},
    };
    for (const Plan& p : whole) {
        SCOPED_TRACE(testing::Message() << "SetFreqPlan(" << GeneralNumber(p.start) << ", "
                                        << GeneralNumber(p.step) << ", " << p.count << ")");
        EXPECT_EQ(vna.SetFreqPlan(p.start, p.step, p.count, 0, 1000), "OK");
        EXPECT_EQ(State().refusal, "");
    }
    // 0.3 + 600.97 x 10 is 6010 in decimal, an ulp above it in binary: the
    // refusal blames the step, shows the digits that differ and why, and the
    // way out it names is taken.
    EXPECT_EQ(vna.SetFreqPlan(0.3, 600.97, 11, 0, 1000), "Error (invalid value)");
    EXPECT_EQ(State().refusal,
              "Fstep = 600.97: from 0.3 MHz in steps of 600.97 MHz, the stop frequency would be "
              "6010.0000000000009 MHz, above 6010 MHz by the binary rounding of the step alone (a "
              "step a little smaller keeps it within)");
    EXPECT_EQ(vna.SetFreqPlan(0.3, 600.96999999, 11, 0, 1000), "OK");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "300000,6009999999.9,600969999.99,11,0");
    // 201.5 rounds up to 202 points: the stop of 201.5 lies within the range,
    // the last point, 6023.95 MHz, does not.
    EXPECT_EQ(vna.SetFreqPlan(4, 29.95, 201.5, 0, 1000), "Error (invalid value)");
    EXPECT_EQ(State().refusal,
              "i = 201.5: rounded to 202 points, the last point would be 6023.95 MHz, above 6010 "
              "MHz");
}

// SaveKit's failed save fails the call: an empty name is quoted there too.
TEST_F(ArgumentAnswers, SaveKitQuotesAnEmptyName) {
    try {
        vna.SaveKit(Variant(""), 1);
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, ErrorNumber::PathFileAccess);
        EXPECT_EQ(e.description, "Cannot save \"\": Bad file name or number");
    }
}

// SelectCal's box for a file the reader refuses says why under its
// "Error", as the call's reason does.
TEST_F(ArgumentAnswers, SelectCalsBoxSaysWhyUnderItsError) {
    OpenWithPlan();
    const std::string good = home.File("good.cal"), cut = home.File("cut.cal");
    ASSERT_EQ(vna.SaveCal(good), "OK");
    const std::string cal = ReadFileText(good);
    WriteFileText(cut, cal.substr(0, cal.size() / 2));
    State().host.ClearMessages();
    EXPECT_EQ(vna.SelectCal(cut), "Error");
    // The reader's own box first, then SelectCal's.
    ASSERT_EQ(State().host.Messages().size(), 2u);
    EXPECT_EQ(State().host.Messages()[1].text,
              "Error\nCannot load " + ShownFileName(cut) +
                  ": the file ends before its last line \"EOF\" and may have been cut short");
    EXPECT_EQ(State().host.Messages()[1].caption, "Load Cal");
}

// The time-domain setting takes 3 to 5 fields: the forms its refusal and
// the help give are taken, and a known mode with another count is refused
// for the count, at both ends.
TEST_F(ArgumentAnswers, TimeDomainSettingTakesTheFormsItShows) {
    OpenWithPlan();
    const std::pair<const char*, const char*> taken[] = {
        {"AUTO,RECT,", "Auto,Rect"},
        {"RES,75,RECT,", "Res,75,Rect"},
        {"AUTO,KAISERB,6", "Auto,KaiserB,6"},
        {"RES,75,RECT", "Res,75,Rect"},          // 3 fields with RES
        {"open,raisedcos,,,", "Open,RaisedCos"}, // 5 fields
        {"RES,50,KAISERB,2,", "Res,50,KaiserB,2"},
    };
    for (const auto& [k, read] : taken) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vna.SetEnhance("TDP", k), "OK");
        EXPECT_EQ(State().refusal, "");
        EXPECT_EQ(vna.GetInfo("TDP"), std::string("-5,57.5,0.0610948191593353,") + read);
    }
    const std::pair<const char*, const char*> counted[] = {
        {"", "0"}, {"AUTO", "1"}, {"RES,75", "2"}, {"AUTO,RECT,,,,", "6"}};
    for (const auto& [k, count] : counted) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vna.SetEnhance("TDP", k), "Error");
        EXPECT_EQ(State().refusal.rfind("k = \"" + std::string(k) +
                                            "\": TDP takes 3 to 5 comma-separated fields, not " +
                                            count + ": \"mode,[ohm,]window,beta\"",
                                        0),
                  0u)
            << State().refusal;
    }
    // Nothing refused changed the setting.
    EXPECT_EQ(vna.GetInfo("TDP"), "-5,57.5,0.0610948191593353,Res,50,KaiserB,2");
}

// The numeric trace of a format the plan cannot give says so, and does not
// blame the format's name as it does for one that is none.
TEST_F(ArgumentAnswers, TimeDomainTraceNeedsItsPlan) {
    OpenWithPlan();
    std::vector<double> x, y, y2;
    try {
        vna.TraceNumbers("S11", "TD", false, x, y, y2);
        ADD_FAILURE() << "TD on 51 points gave a trace";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, ErrorNumber::InvalidCall);
        EXPECT_EQ(e.description,
                  "format = \"TD\": the time domain needs a plan of 1024 points, not 51");
    }
    EXPECT_EQ(ErrorNumberOf([&] { vna.TraceNumbers("S11", "XYZ", false, x, y, y2); }),
              ClientNumber(ErrorNumber::TypeMismatch));
    ASSERT_EQ(vna.SetFreqPlan(50, 2, 1024, -5, 15000), "OK");
    vna.TraceNumbers("S11", "TD", false, x, y, y2);
    EXPECT_EQ(y.size(), 1024u);
}

} // namespace
} // namespace vesk::test

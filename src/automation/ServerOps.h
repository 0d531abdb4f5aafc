#pragma once

// The work behind the methods of VeskVNA_2, on one thread's state. The class
// adds the thread and re-entrance guards and the argument conversions of its
// typed parameters.

#include "automation/ServerState.h"
#include "automation/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::ops {

// Keyword texts are upper-cased, then compared exactly (no trimming).
std::string Upper(std::string s);
// The fields of a comma-separated text; a trailing comma gives an empty last field.
std::vector<std::string> SplitCommas(const std::string& text);
// A failure text and why it was answered: why ("<argument> = <value>:
// <reason>", ArgumentRefused; "Cannot read <file>: <reason>", FileRefused)
// becomes the call's description (ServerState::refusal).
std::string Refuse(ServerState& st, std::string answer, std::string why);
// A long value is quoted by its first characters and its length, so the
// reason after it is never cut off by a caller's buffer.
std::string ArgumentRefused(const std::string& name, const Variant& value,
                            const std::string& reason);
// The one conversion of an argument to a number: a 64-bit float (double), a
// 32-bit float (float) or a 16-bit or 32-bit whole number (std::int16_t,
// std::int32_t; rounded half to even). A value that is no number fails the
// call with run-time error 13, one its type cannot hold (NaN or an infinity
// for a whole number) with 6; the description names the argument, its value
// and the rule, the error's usual words after it:
//   Pnt = "abc": not a number (Type mismatch)
//   i = 40000: outside -32768 to 32767, a 16-bit whole number (Overflow)
// A method that answers a failure text instead takes the description as its
// reason.
template <class T> T NumberArgument(const std::string& name, const Variant& value);
// The types it takes, declared before any use so that every file calls these.
template <> double NumberArgument<double>(const std::string& name, const Variant& value);
template <> float NumberArgument<float>(const std::string& name, const Variant& value);
template <>
std::int16_t NumberArgument<std::int16_t>(const std::string& name, const Variant& value);
template <>
std::int32_t NumberArgument<std::int32_t>(const std::string& name, const Variant& value);
// The same for a truth value: a number (non-zero is true), or "True" or
// "False" in any case.
bool BoolArgument(const std::string& name, const Variant& value);
// A number's rule that NaN and the infinities break.
inline constexpr const char* kNotFinite = "not a finite number";
// The rule a single frequency argument (MHz) breaks below 0.3 MHz or above
// kArgumentTopHz: "outside 0.3 to 6080 MHz".
std::string OutsideArgumentRange();
// A text in double quotes as reasons quote it, a long one shortened, and
// a byte that is not UTF-8 or a control character shown as a file name
// shows it, as '?'.
std::string Quoted(const std::string& text);
// A file's failure: `failure` as the readers and writers describe it
// ("Cannot read <file>: ..."), or what is wrong with its contents, which
// gets "Cannot <verb> <file>: " put before it. The name (and its folder)
// is shown as ShownFileName shows it: printable, a long one shortened.
std::string FileRefused(const std::string& file, const std::string& failure,
                        const char* verb = "read");
// "Error" (or `answer`) for a method that needs an instrument, before FND.
std::string RefuseWithoutInstrument(ServerState& st, std::string answer = "Error");
// The plan's last frequency, "3050 MHz", and its first and last, "50 to 3050 MHz".
std::string PlanLastPointText(const SweepPlan& p);
std::string PlanSpanText(const SweepPlan& p);
// The calibration in force as GetInfo "CALTYPE" names it ("S11", "12 Term", "UnCal").
std::string CalTypeName(const CalibrationState& c);
// Why a frequency's point, a phase slope or a test point cannot be worked
// out: the plan in force has no step (SweepPlan::HasStep), as before FND.
inline constexpr const char* kNoPlanStep =
    "the plan in force has no frequency step (0 Hz); FND, or SetFreqPlan after it, sets one";

// ---- Connection and status -------------------------------------------------
std::int32_t FindVNA(ServerState& st, const std::string* serial);
std::string CloseVNA(ServerState& st);
std::string InitVar(ServerState& st);
std::string InsDiag(ServerState& st);
// Shows a window that needs the instrument: nothing before one was found.
bool ShowInstrumentWindow(ServerState& st, const char* name);
std::string GetInfo(ServerState& st, const std::string& para);
// GetInfo's keywords in its table's order, for the tests that hold the help
// to them (the kits' keywords, a stem with a port, are not among them).
std::vector<std::string> InfoKeywords();
// The library's defaults, with the calibration flags cleared.
void ServerDefaults(ServerState& st);
bool HasInstrument(const ServerState& st);

// ---- Plan and settings -----------------------------------------------------
std::string SetFreqPlan(ServerState& st, const Variant& Fstart, const Variant& Fstep,
                        const Variant& i, const Variant& P, const Variant& b);
Variant SetCWmode(ServerState& st, const Variant& f, const Variant& i, const Variant& U,
                  const Variant& T);
std::string SetTrig(ServerState& st, const std::string& para);
std::string SetRXQ(ServerState& st);
std::string SetEnhance(ServerState& st, const Variant& para, const Variant& k);
// SetEnhance's keywords in the order an unknown keyword's refusal lists them.
std::vector<std::string> EnhanceKeywords();

// ---- Measurement -----------------------------------------------------------
std::string Measure(ServerState& st, const Variant& para);
// Marks every group delay and time-domain result stale (the corrected data changed).
void MarkDerivedStale(ServerState& st);
// Before a sweep: a plan loaded at another port-1 level than the one in
// force (SetSigGen sets the level without loading it), or written over by
// the signal generator's point (SweepOverwritten), is loaded again at the
// level in force, so the sweep runs on the plan, at the level, the record
// of what was measured names. True when the instrument holds the plan at
// that level, or holds none (nothing is sent then); false when it did not
// answer the upload (its box shown).
bool LoadLevelInForce(ServerState& st);
// The reason of a Measure, and of every read, while a swept plan is in CW
// mode (SweptInCWMode): the points swept, each corrected and read at its
// own frequency; empty otherwise.
std::string SweptInCWModeNote(const ServerState& st);
// Gives the call that note as its reason, after the reason it has (a read of
// a trace measured under other settings says both).
void NoteSweptInCWMode(ServerState& st);

// ---- Traces ----------------------------------------------------------------
std::string GetDataText(ServerState& st, const std::string& para, const std::string& type,
                        std::int16_t point);
std::string GetMemText(ServerState& st, const std::string& para, const std::string& type,
                       std::int16_t point);
// Why a trace read as numbers (GetTrace: para, format, memory) cannot be
// given, naming the argument as a refusal does ("para = \" S11\": not S11,
// S21, S12 or S22"); empty when the parameter and the format are known.
// The format is upper-cased, the parameter as given.
std::string TraceRefusal(const std::string& para, const std::string& upperFormat, bool memory);
// Why AppMemMath has nothing to work on, and why a memory trace read before
// any SaveToMem (GetMem, GetTrace) is no stored trace: NoteEmptyMemory sets
// the latter as the call's reason, nothing once a trace is stored.
inline constexpr const char* kNoMemory = "no trace is stored in memory (SaveToMem first)";
inline constexpr const char* kEmptyMemoryRead =
    "no trace is stored in memory (SaveToMem first): the values read are not of a stored "
    "trace (an empty memory reads -200 dB)";
// Whether SaveToMem stored the parameter's memory trace: another
// parameter's store leaves its memory empty.
bool MemoryHolds(const ServerState& st, SParam p);
// "no S21 trace is stored in memory (SaveToMem(\"S21\") first; ...)" while
// another parameter's is; kNoMemory while none is; empty once it is stored.
std::string NoMemoryOf(const ServerState& st, SParam p);
// A read of the parameter's memory before it was stored: the values stand
// (0, -200 dB as LOGMAG), with why as the call's reason.
void NoteEmptyMemory(ServerState& st, SParam p);
// A memory trace's read: NoteEmptyMemory, then, for a trace stored under
// other settings than those in force, why (MemoryUnderOther).
void NoteMemoryRead(ServerState& st, SParam p);
// "S21 holds its measured trace divided by its memory (AppMemMath(\"S21\",
// \"/\"))", each further combination named after it (", then plus it
// (..., then \"+\")"); empty when no memory maths is in force on it
// (DllTraceBuffers::maths).
std::string MathsInForce(const ServerState& st, SParam p);
// MathsInForce and how many times the memory is applied, for a trace that
// holds its memory more than once; empty otherwise.
std::string MemoryAppliedAgain(const ServerState& st, SParam p);
// Why a read of the parameter's corrected trace carries a reason:
// Unmeasured's, else MemoryAppliedAgain's; empty for none.
std::string TraceReadNote(const ServerState& st, SParam p);
// What the measured arrays hold (DllTraceBuffers::plan, Measured). At each
// call's start and end: a plan other than theirs empties them (every point 0, -200 dB
// as LOGMAG), so no read answers one plan's values at another's frequencies.
void KeepTracesToPlan(ServerState& st);
// Whether a Measure (RAW too) has filled a trace on this thread.
bool MeasuredBefore(const DllTraceBuffers& t);
// Every measured array at 0: the one value an unmeasured trace reads.
void EmptyMeasuredArrays(ServerState& st);
// Nothing is measured with what is in force now (`since`: "since the plan
// was set", "since the calibration was applied or loaded"); the values stay.
void ForgetMeasured(ServerState& st, const char* since);
// Another calibration is in force (applied, loaded, or none after the
// defaults): what was measured or stored under the one before differs.
void NewCalibrationInForce(ServerState& st, const char* since);
// Why the traces hold no measurement once a calibration is put in force:
// what they hold was corrected by another.
inline constexpr const char* kSinceCalibration = "since the calibration was applied or loaded";
// The settings in force, as a measurement records them.
MeasureConditions ConditionsNow(const ServerState& st);
// "S21 was measured under other settings than those in force: the port-1
// level (-5 dBm then, 5 dBm now)"; empty when the parameter holds no
// measurement or nothing it depends on differs.
std::string MeasuredUnderOther(const ServerState& st, SParam p);
// The same for a memory trace SaveToMem stored ("the S21 memory was stored
// under other settings than those in force: the plan (...)"); empty when
// none is stored.
std::string MemoryUnderOther(const ServerState& st, SParam p);
// Whether a calibration is in force, and whether it measures a parameter
// (none, without one).
bool AnyCalibration(const CalibrationState& c);
bool CalMeasures(const CalibrationState& c, SParam p);
// Why a parameter's corrected trace holds no measurement ("nothing measured
// since the plan was set: Measure first", "S12 is not measured by the
// calibration in force (S21)", MeasuredUnderOther's); empty when a Measure
// filled it under the settings in force.
std::string Unmeasured(const ServerState& st, SParam p);
// The same for the receivers RAWDATA reads.
std::string UnmeasuredRaw(const ServerState& st);
// A read of such a trace answers its values with that reason (unless the
// call has a reason already), which strict mode raises.
void NoteUnmeasured(ServerState& st, const std::string& why);
// One value of a format for point p (1-based) of a corrected trace, false
// for an unknown format; "TD" on a plan of other than 1024 points fails
// with run-time error 5 saying so.
bool TraceValue(ServerState& st, SParam param, const std::string& type, int p, double& x,
                double& value);
bool MemValue(ServerState& st, SParam param, const std::string& type, int p, double& value);
std::string FndPt(ServerState& st, const Variant& Freq, const Variant& para,
                  const Variant& MeasType, const Variant& Func);
std::string SaveToMem(ServerState& st, const Variant& para);
std::string AppMemMath(ServerState& st, const Variant& para, const Variant& Func);
std::string SetLimits(ServerState& st, std::int16_t Segment, const std::string& para,
                      const Variant& FreqLow, const Variant& FreqHigh, const Variant& min,
                      const Variant& max);
std::string TestLimits(ServerState& st, const std::string& para, const Variant& FreqLow,
                       const Variant& FreqHigh, const Variant& MeasType);

// ---- Reference plane and impedance -----------------------------------------
std::string SetRef(ServerState& st, const Variant& para, const Variant& k);
std::string SetSysZo(ServerState& st, std::int16_t zo, const Variant& ExMatch);
std::string ZConversion(ServerState& st, const Variant& ZoOld, const Variant& ZoNew,
                        const double s[8]);

// ---- Calibration -----------------------------------------------------------
std::string SelectCal(ServerState& st, const std::string& FileName);
std::string LoadCal(ServerState& st, const Variant& FileName);
std::string SaveCal(ServerState& st, const Variant& FileName);
std::string MeasCal(ServerState& st, const std::string& caltype, const std::string& Standard);
std::string AppCal(ServerState& st, const std::string& caltype);
// The buttons of the window "SaveLoad": a file chosen in the host's dialog is
// read into, or written from, the calibration in force; a failure is shown in
// a box, a cancelled dialog shows nothing.
void SaveLoadLoadCal(ServerState& st);
void SaveLoadSaveCal(ServerState& st);

// ---- Kits --------------------------------------------------------------------
std::string SelectKit(ServerState& st, const std::string& FileName, std::int16_t port);
std::string SetKit(ServerState& st, const std::string& name, const std::string& Ksex,
                   const Variant* values /* Koff..OffLoss2, 9 */, std::int16_t port,
                   const Variant& MData, const std::string& FileName, const Variant& TData,
                   const std::string& FileName2);
std::string SaveKit(ServerState& st, const Variant& FileName, std::int16_t port);

// ---- Signal generator and amplifier tests ----------------------------------
std::string SetSigGen(ServerState& st, const Variant& Mode, const Variant& P1, const Variant& P2);
std::string DoP1dBCal(ServerState& st, const Variant& Loss1, const Variant& Loss2,
                      const Variant& Ftest);
std::string DoP1dBMeas(ServerState& st);
std::string DoAMPMCal(ServerState& st, const Variant& Loss1, const Variant& Loss2,
                      const Variant& Ftest);
std::string DoAMPMMeas(ServerState& st, const Variant& Ptest);

} // namespace vesk::ops

#pragma once

// What the gain-compression and AM-to-PM tests share: the factory
// compression table, the thru-corrected transmission of one reading, the
// plot limits, the test point of a typed frequency, and the window
// plumbing (periodic timer, overload indication, result files).

#include "core/records/AmpTestState.h"

#include "core/DateTimeStamp.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

struct Session;
struct SweepPlan;

inline constexpr const char* kAmpDemoRefusal = "This function is not available in demo mode.";
inline constexpr const char* kOutsideCalRange = "Test Frequency Outisde Cal Range";
inline constexpr const char* kAmpResultFilter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
// A port-2 receiver reading above this (magnitude x 10000) overloads it.
inline constexpr double kPort2OverloadLimit = 48000;
// Records of the factory compression table (7000 bytes, 4 each).
inline constexpr int kCompressionRecords = 1750;

// Decodes the table text (one character a byte): per record a signed 16-bit
// offset in thousandths of a dB and a signed 16-bit scale in tenths, most
// significant byte first. Nothing when the text is too short.
std::optional<std::vector<CompressionRecord>> DecodeCompressionTable(const std::string& data);

// The record of frequency f (Hz) when it holds a usable scale; nothing when
// the index falls outside the table or its scale is 0 (no division by it).
std::optional<CompressionRecord> CompressionRecordAt(const std::vector<CompressionRecord>& table,
                                                     double f);

// Absolute power (dBm) of a port-2 receiver reading given as magnitude x
// 10000: 20 log10(magnitude x 1000 / scale) + offset, the ratio floored at 1e-11.
double AbsolutePowerDbm(double receiverX10000, const CompressionRecord& e);

// One reading ratio corrected with the forward crosstalk and transmission
// tracking: (ratio - Exf) / Etf.
void ThruCorrect(double ratioRe, double ratioIm, double exfRe, double exfIm, double etfRe,
                 double etfIm, double& re, double& im);

// Plot limits: the value less (more) one, rounded down; 0 becomes -0.5 (0.5).
double PlotLowerLimit(double v);
double PlotUpperLimit(double v);

// The plan point nearest to a frequency typed in MHz (a half step rounds
// up); nothing when it lies outside the plan.
std::optional<std::int32_t> TestPointOf(double mhz, const SweepPlan& plan);
// The frequency of a plan point in MHz, "###0.0000".
std::string PointFrequencyText(std::int32_t point, const SweepPlan& plan);

// True in the automation library's copies of the windows.
bool AmpTestServer(const Session& s);
// The desktop's buttons refuse instrument work and saving in demo mode:
// true after the box.
bool RefusedInDemo(Session& s);
// The main window's periodic timer (the desktop only).
void AmpPeriodicTimer(Session& s, bool on);
// "Port 2 Overload!" in status panel 3, a beep unless the overload timer
// already runs, and that timer started (the desktop only).
void AmpOverloadIndication(Session& s);
// A value read from a box and rounded to 2 decimals, written back "#0.00".
double TakeAttenuation(std::string& box);

// The first lines of both result files: title, date and time, and the line
// of one carriage return.
std::string ResultFileHeading(const std::string& title, const DateTimeStamp& stamp);
// Asks for a result file and writes `text` into it. Cancel ends silently;
// failures are shown with `caption`. The file is closed on every path.
void SaveResultFile(Session& s, const std::string& text, const char* caption);

} // namespace vesk

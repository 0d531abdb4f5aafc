#pragma once

#include "siggen/SigGenState.h"

#include <array>
#include <cstdint>
#include <string>

namespace vesk {

struct Session;
struct CalibrationState;
struct ErrorTermSet;

inline constexpr const char* kDumpFileFilter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
inline constexpr const char* kSaveCalTermsCaption = "Save Cal terms";
inline constexpr const char* kReceiverDataCaption = "Receiver data";

// The calibration-term dump: seven key lines, then a heading and one line
// per plan point for each calibration in force (12-term, S21, S11+S21,
// S11, in that order). Each term is its real part directly followed by its
// imaginary part, the next term at the next print zone.
std::string CalTermsText(const CalibrationState& cal, const ErrorTermSet& terms,
                         std::int32_t points);
// The raw receiver dump's fifteen key lines.
std::string ReceiverDataKeyText();
// The two lines of one plan point: the frequency in MHz, then from the next
// print zone a0, b0, a3, b3 forward; on the second line the same reverse.
// `receivers` as the two-port point reader gives them (forward a0, b0, a3,
// b3, then reverse, each real then imaginary).
std::string ReceiverDataPointText(double mhz, const std::array<double, 16>& receivers);

// "Cal Terms" of the diagnostics window.
void DiagnosticsTests_CalTerms(Session& session, DiagnosticsTestsState& window);
// "Receiver data": one two-port sweep, every point's receivers to a file.
void DiagnosticsTests_ReceiverData(Session& session, DiagnosticsTestsState& window);

} // namespace vesk

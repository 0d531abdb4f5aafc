#pragma once

namespace vesk {

struct Session;

// What the enhancement dialog's Apply does after its impedance step.
enum class ZoStepResult { Continue, EndApply };

// The impedance step of the enhancement dialog's Apply: reads "Convert to
// System Zo" (Check3), "External Zo match" (Check4) and the impedance box
// (Text1), sets `ZoConversion` and renormalises the held corrected data and
// memory traces so the display is right before the next sweep.
ZoStepResult ApplySystemZo(Session& session);

} // namespace vesk

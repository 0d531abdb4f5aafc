#pragma once

#include "core/CalibrationWindowNames.h"
#include "instrument/Commands.h"
#include "instrument/PlanState.h"

#include <cstdint>
#include <string>

namespace vesk {

struct Session;

// Plan memory of the instrument is addressed in 16-bit words with 3-byte
// addresses: the segment table at 0, the measurement plan from 256 (30 words
// a point, up to 10,001 points: words 256 to 300285), the signal
// generator's CW point at 130064 and the diagnostics' point at 523968 (see
// Commands.h). A plan of more than 4326 points reaches past 130064.
inline constexpr std::int32_t kPlanAddressLimit = 1 << 24;
inline constexpr std::int32_t kPlanRecordBytes = 60;
// The caption of the plan upload's message boxes.
inline constexpr const char* kLoadFreqSweepCaption = "Load Freq Sweep.";
// The window whose progress bar follows a plan upload.
inline constexpr const char* kPlanProgressWindow = kCalibration;

// Sets SegmentCount to count and entry index (1 to 128) of the segment table
// to (256, points, mode, bandwidthIndex). An index outside 1 to 128 only sets
// the count.
void SetSegment(Session& session, std::int16_t count, std::int16_t index, std::int32_t points,
                std::int16_t mode, std::int16_t bandwidthIndex);
// The data bytes of the segment-table write: the number of segments n, then
// per segment its first point's plan address (3 bytes, from 256 on, each
// segment after the points of the one before), its points (2 bytes), mode and
// IF bandwidth index. At most 16 segments go: a larger SegmentCount is cut
// to 16. Empty when SegmentCount is 0 or less. Throws RuntimeError 6 for a
// field that does not fit its bytes.
std::string SegmentTableUpload(SynthesiserTables& tables);
// Sends the segment table ("W" at plan address 0) and waits for its "*".
// True when it was acknowledged or there was nothing to send; false when the
// acknowledgement is missing or the table does not fit the instrument's
// fields (then nothing is sent).
bool SendSweepSegments(Session& session);

// The 60 data bytes of one point record: words 1 to 14 as 4 bytes each and
// words 15 and 16 as 2 bytes each, most significant first.
std::string SweepPlanRecord(const PlanWords& words);

// Why a plan cannot be loaded ("" when it can): points outside 1 to 10,001,
// a point address past the 24-bit plan memory, or a point whose RF or LO
// frequency the synthesisers have no band for (below 300 kHz).
std::string CheckFreqPlan(std::int32_t planAddress, std::int32_t points, double startHz,
                          double stepHz, double ifOffsetHz);

// Computing a plan without sending it: BeginFreqPlan resets the synthesiser
// cache and the attenuator flag, then PlanPointCommand gives the "B" command
// of each point in plan order (k from 0), setting LowFreqFlags(k). A level of
// exactly -100 dBm switches the output off. The plan must have passed
// CheckFreqPlan.
void BeginFreqPlan(Session& session);
Command PlanPointCommand(Session& session, std::int32_t planAddress, std::int32_t k, double startHz,
                         double stepHz, double ifOffsetHz, float levelDbm, PlanWords& words);

// Computes and sends points start + k x step (k = 0 to points - 1) at
// planAddress + 30 k with the LO at each point + ifOffsetHz, each "B" record
// acknowledged, then "YA" and "Y9" with SweepOptions and their "*"; the
// calibration window's progress bar follows. Answers "OK"; the CheckFreqPlan
// text for a plan that cannot be loaded (nothing is sent); or "No Response"
// when an acknowledgement is missing (the upload stops there). A write into
// the memory of the loaded measurement plan from any other address clears
// SweepLoaded and sets SweepOverwritten. The last argument has no effect.
std::string LoadFreqPlan(Session& session, std::int32_t planAddress, std::int32_t points,
                         double startHz, double stepHz, double ifOffsetHz, float levelDbm,
                         float unused = 0);

// Loads the session's plan: ready check, one segment of NumPoints at
// BandwidthIndex, the points at 256 with the LO 1337500 Hz above, then
// SweepLoaded and (desktop) the calibration status in panel 3. True when the
// instrument took all of it. A silent instrument or a missing
// acknowledgement shows "No Response" (caption "Load Freq Sweep."); a silent
// ready check leaves SweepLoaded as it was, a failure part-way clears it. A
// plan that cannot be loaded is refused with its reason, nothing sent.
bool LoadFreqSweep(Session& session);

// Loads the session's plan again when a single-point upload wrote over it
// (SweepOverwritten). True when the plan in the instrument is the session's
// (or none was loaded); the sweep loops call it before they sweep.
bool ReloadOverwrittenSweep(Session& session);

} // namespace vesk

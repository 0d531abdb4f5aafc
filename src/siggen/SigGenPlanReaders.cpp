// The signal generator utility's plan files: reading a plan of a kind into
// the window's state.

#include "siggen/SigGenUtility.h"
#include "siggen/SigGenUtilityParts.h"

#include "core/Host.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileRead.h"
#include "instrument/Commands.h"
#include "instrument/FMPlan.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenUtilityState.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vesk {

using enum FreqGen2State::TextBox;
using enum FreqGen2State::OptionButton;
using enum FreqGen2State::PlanCheck;
using enum FreqGen2State::CommandButton;

namespace sigutil {

// --- Plan files --------------------------------------------------------------------

// A plan file's text; none when there is no name or it cannot be read, the
// read's description then in `failure` when it is given.
std::optional<std::string> ReadText(const std::string& path, std::string* failure) {
    // 9,001 entries of a few numbers each are some 300 kB: 16 MiB is no plan.
    constexpr std::size_t kPlanCap = std::size_t(16) << 20; // bytes
    std::string text;
    if (path.empty()) return std::nullopt;
    const FileReadOutcome read = ReadFileContents(path, text, kPlanCap);
    if (read.error == 0) return text;
    if (failure) *failure = DescribeReadFailure(path, read);
    return std::nullopt;
}

namespace {

// The file a reader takes: the given one, or the user's choice.
std::string PlanFileName(Session& s, const std::string& path) {
    if (!path.empty()) return path;
    return s.host.OpenFileDialog("Open", kPlanFilter, 2, s.paths.UserDataDir);
}

} // namespace

namespace {

// Why a plan that reads as its own kind still cannot run. A complex plan's
// frequency and dwell go to the instrument as the read leaves them: a file
// without its own takes those an earlier file set, but before any file set
// them they are still 0 (0 Hz, and a dwell of -15 us in the list command);
// frequency and level plans run at the level and dwell their start takes from
// the window's boxes, and the entries of a frequency plan must be frequencies
// the synthesisers can make.
std::string PlanRefusal(const SigGenPlan& plan, SigGenPlanKind kind) {
    switch (kind) {
    case SigGenPlanKind::Frequency:
        return ListRefusal(plan.values, plan.values.size(), plan.entryLines);
    case SigGenPlanKind::Complex:
        if (!plan.frequencyRead && plan.frequencyHz == 0)
            return "No [FREQUENCY] value before [PLAN].";
        if (!plan.dwellRead && plan.dwellUs == 0) return "No [DWELL] value before [PLAN].";
        return ListRefusal({plan.frequencyHz}, 1);
    case SigGenPlanKind::Level:
        break; // the level list runs at the frame's frequency, held to range at its start
    }
    return {};
}

} // namespace

// Reads a plan of `kind` into a scratch copy; nothing of the state changes
// unless the plan is whole and valid.
std::optional<SigGenPlan> ReadPlan(Session& s, const std::string& path, SigGenPlanKind kind,
                                   const SigGenPlanHeader& held, const ReaderTexts& texts) {
    std::string failure;
    const std::optional<std::string> text = ReadText(PlanFileName(s, path), &failure);
    if (!text) {
        // The reader's box, with what failed for a file it could not read.
        if (*texts.error) Box(s, failure.empty() ? texts.error : texts.error + ("\n" + failure));
        return std::nullopt;
    }
    SigGenPlan plan = ParseSigGenPlan(*text, kind, held, LimitsOf(s).planFrequencyMaxMHz);
    if (!plan.valid) return std::nullopt;
    if (plan.values.size() < 2) {
        if (*texts.tooFew) Box(s, texts.tooFew);
        return std::nullopt;
    }
    if (plan.values.size() > std::size_t(kMaxSigGenEntries)) {
        if (*texts.error) Box(s, texts.error);
        return std::nullopt;
    }
    if (const std::string refused = PlanRefusal(plan, kind); !refused.empty()) {
        if (*texts.error) Box(s, std::string(texts.error) + "\n" + refused);
        return std::nullopt;
    }
    return plan;
}

std::vector<float> Floats(const std::vector<double>& v) {
    return std::vector<float>(v.begin(), v.end());
}

// The header values each reader holds in the window's state.
SigGenPlanHeader HeldFreqPlan(const SigGenUtilityState& st) {
    return {.level = st.PlanLevel, .frequencyHz = 0, .dwellUs = st.PlanDwell};
}
SigGenPlanHeader HeldLevelPlan(const SigGenUtilityState& st) {
    return {.level = 0, .frequencyHz = st.LevelPlanFrequency, .dwellUs = st.LevelPlanDwell};
}

void TakeFreqPlan(SigGenUtilityState& st, const SigGenPlan& plan) {
    st.PlanFrequencies = plan.values;
    st.PlanPoints = static_cast<std::int32_t>(plan.values.size());
    st.PlanLevel = static_cast<float>(plan.level);
    st.PlanDwell = plan.dwellUs;
}

void TakeLevelPlan(SigGenUtilityState& st, const SigGenPlan& plan) {
    st.PlanLevels = Floats(plan.values);
    st.LevelPlanPoints = static_cast<std::int32_t>(plan.values.size());
    st.LevelPlanFrequency = plan.frequencyHz;
    st.LevelPlanDwell = plan.dwellUs;
}

} // namespace sigutil

using namespace sigutil;

bool ReadFreqPlan(Session& s, FreqGen2State& w, const std::string& path) {
    const char* tooFew = IsServer(s) ? "Too few points in plan." : "Too few sweep points.";
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Frequency, HeldFreqPlan(w.state),
                               {tooFew, "Error reading freq sweep plan."});
    if (!plan) return false;
    TakeFreqPlan(w.state, *plan);
    return true;
}

bool ReadLevelPlan(Session& s, FreqGen2State& w, const std::string& path) {
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Level, HeldLevelPlan(w.state),
                               {"Too few sweep points.", "Error reading level sweep plan."});
    if (!plan) return false;
    TakeLevelPlan(w.state, *plan);
    return true;
}

bool ReadComplexPlan(Session& s, FreqGen2State& w, const std::string& path) {
    const SigGenPlanHeader held{.level = 0,
                                .frequencyHz = w.state.ComplexPlanFrequency,
                                .dwellUs = w.state.ComplexPlanDwell};
    const auto plan = ReadPlan(s, path, SigGenPlanKind::Complex, held,
                               {"Too few sweep points.", "Error reading complex sweep plan."});
    if (!plan) return false;
    SigGenUtilityState& st = w.state;
    st.ComplexPhases = Floats(plan->phases);
    st.ComplexLevels = Floats(plan->values);
    st.ComplexPlanPoints = static_cast<std::int32_t>(plan->values.size());
    st.ComplexPlanFrequency = plan->frequencyHz;
    st.ComplexPlanDwell = plan->dwellUs;
    return true;
}

} // namespace vesk

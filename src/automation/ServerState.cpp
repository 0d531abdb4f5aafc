#include "automation/ServerState.h"

#include "core/Errors.h"
#include "core/NumericFlavour.h"
#include "core/records/CalibrationWindowState.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "session/WindowStates.h"
#include "setup/NetworkLoader.h"

#include <map>
#include <mutex>

namespace vesk {

namespace {

[[noreturn]] void EndByStop(bool& callStopped) {
    callStopped = true;
    throw RuntimeError(ErrorNumber::UserInterrupt, "VeskControl2", "User interrupt occurred");
}

thread_local std::unique_ptr<ServerState> tThreadState;

std::uint64_t NextGeneration() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The devices open in this process, each with the instrument serial read
// from it. Process-wide by nature: it is what keeps two client threads off
// one instrument.
struct InstrumentClaims {
    std::mutex lock;
    std::map<std::string, std::int32_t> serials;
};
InstrumentClaims& Claims() {
    static InstrumentClaims claims;
    return claims;
}

} // namespace

ServerState::ServerState()
    : backend_(MakeServerBackend()), session(host, backend_->clock()), services(session),
      generation(NextGeneration()) {
    session.usbLink.flavour = LinkFlavour::Server;
    session.usbLink.driver = backend_->driver();
    session.measure.Flavour = NumericFlavour::Server;
    // The hidden calibration window shows the dwell and level the settings
    // commands set.
    session.instrumentEcho.CalDwellText = [this](const std::string& t) {
        session.windows.Calibration.Text[CalibrationWindowState::DwellBox] = t;
    };
    session.instrumentEcho.CalLevelText = [this](const std::string& t) {
        session.windows.Calibration.Text[CalibrationWindowState::LevelBox] = t;
    };
    // Embedding networks are kept on the plan in force: each new plan
    // resamples them, so a network is never applied with another plan's
    // points.
    // The level a plan is uploaded at is the one its sweeps run at.
    session.instrumentEcho.PlanLoaded = [this] {
        NetworksFollowPlan(session);
        loadedLevel = session.sweepPlan.Port1Level;
    };
    host.onYield = [this] { Yield(); };
    host.onStop = [this] { EndIfStopRequested(); };
    host.stopRequested = [this] { return callStopped || stopRequested->load(); };
}

void ServerState::EndIfStopRequested() {
    if (stopsHeld > 0 || callStopped) return;
    if (stopRequested->exchange(false)) EndByStop(callStopped);
}

void ServerState::EndCallIfStopped() {
    const bool pending = stopRequested->exchange(false);
    if (callStopped || pending) EndByStop(callStopped);
}

void ServerState::Yield() {
    if (poll) {
        // Wall time, not the session's clock: the hook serves the client's
        // process, whatever clock the instrument runs on.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPoll_ >= kPollInterval) {
            lastPoll_ = now;
            if (!poll()) stopRequested->store(true);
        }
    }
    EndIfStopRequested();
}

bool ServerState::ShowWindow(const std::string& name) {
    if (!windows) windows = MakeServerWindows(*this);
    const bool shown = windows->ShowModal(name);
    if (!shown) noWindow = true;
    return shown;
}

ServerState::~ServerState() {
    // The windows first: they show the session.
    windows.reset();
    if (session.usbLink.UsbOpen) CloseUSB(session);
    if (!heldDevice.empty()) ReleaseInstrument(heldDevice);
}

ServerState& ThreadServerState() {
    if (!tThreadState) tThreadState = std::make_unique<ServerState>();
    return *tThreadState;
}

ServerState* CurrentThreadServerState() {
    return tThreadState.get();
}

void ResetThreadServerState() {
    tThreadState.reset();
}

bool ClaimInstrument(const std::string& device, std::int32_t& holderSerial) {
    InstrumentClaims& c = Claims();
    std::lock_guard<std::mutex> guard(c.lock);
    const auto [at, claimed] = c.serials.emplace(device, 0);
    holderSerial = at->second;
    return claimed;
}

void NoteInstrumentSerial(const std::string& device, std::int32_t serial) {
    InstrumentClaims& c = Claims();
    std::lock_guard<std::mutex> guard(c.lock);
    if (const auto at = c.serials.find(device); at != c.serials.end()) at->second = serial;
}

void ReleaseInstrument(const std::string& device) {
    InstrumentClaims& c = Claims();
    std::lock_guard<std::mutex> guard(c.lock);
    c.serials.erase(device);
}

} // namespace vesk

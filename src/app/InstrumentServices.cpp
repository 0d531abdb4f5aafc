/*
 * Adapts the AppServices interface to the session's instrument procedures. Every override but
 * SetBandwidthIndex forwards to the free vesk function of its own name, passing the stored session
 * or, for a few, one record of it. The class adds no state beyond the session reference, so any
 * call order rules belong to the procedures it forwards to.
 */
#include "app/InstrumentServices.h"

#include "instrument/Demo.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "measure/ErrorCorrection.h"
#include "measure/SweepLoops.h"
#include "session/Session.h"

namespace vesk {

// The base is built from the session's host. The session reference is used by every forward, so
// the session must outlive this object.
InstrumentServices::InstrumentServices(Session& session)
    : AppServices(session.host), session_(session) {}

std::string InstrumentServices::OpenUSB(const std::string& d) {
    return vesk::OpenUSB(session_, d);
}
std::string InstrumentServices::CloseUSB() {
    return vesk::CloseUSB(session_);
}
std::string InstrumentServices::PurgeUSB() {
    return vesk::PurgeUSB(session_);
}
std::string InstrumentServices::SendUSB(const Command& c) {
    return vesk::SendUSB(session_, c);
}
std::string InstrumentServices::ReadUSB(std::int32_t n) {
    return vesk::ReadUSB(session_, n);
}

bool InstrumentServices::CheckInstrument() {
    // The check runs only for its effect on the session.
    vesk::CheckInstrument(session_);
    // Answers the link's NoResponse flag as the check left it.
    return session_.usbLink.NoResponse;
}

bool InstrumentServices::WaitAck() {
    return vesk::WaitAck(session_);
}
void InstrumentServices::DemoInit() {
    vesk::DemoInit(session_);
}
void InstrumentServices::DemoReset() {
    vesk::DemoReset(session_);
}
void InstrumentServices::ResetSynthState() {
    // Only the synthesiser table is handed over, not the whole session.
    vesk::ResetSynthState(session_.synthesiserTables.synth);
}
void InstrumentServices::SendSynthConfig() {
    vesk::SendSynthConfig(session_);
}
void InstrumentServices::ReadVCOCalTables() {
    vesk::ReadVCOCalTables(session_);
}
void InstrumentServices::ReadFactoryData() {
    vesk::ReadFactoryData(session_);
}
void InstrumentServices::InitFilterTables() {
    // Only the receiver filter record is handed over.
    vesk::InitFilterTables(session_.receiverFilter);
}
void InstrumentServices::SetTriggerMode() {
    vesk::SetTriggerMode(session_);
}
void InstrumentServices::SetBandwidth() {
    vesk::SetBandwidth(session_);
}
void InstrumentServices::SetBandwidthIndex(std::int32_t i) {
    // Forwards to the SetBandwidth overload that takes an index, unlike SetBandwidth above, which
    // passes the session alone.
    vesk::SetBandwidth(session_, i);
}
void InstrumentServices::SetCWMode(bool on, float ms) {
    vesk::SetCWMode(session_, on, ms);
}
void InstrumentServices::ParkSource() {
    vesk::ParkSource(session_);
}
void InstrumentServices::LoadFreqSweep() {
    vesk::LoadFreqSweep(session_);
}
void InstrumentServices::MeasureS11() {
    vesk::MeasureS11(session_);
}
void InstrumentServices::MeasureS21() {
    vesk::MeasureS21(session_);
}
void InstrumentServices::MeasureS11S21() {
    vesk::MeasureS11S21(session_);
}
void InstrumentServices::MeasureAll() {
    vesk::MeasureAll(session_);
}
void InstrumentServices::ResetAveraging() {
    vesk::ResetAveraging(session_);
}
void InstrumentServices::InterpolateHwCorrections(double start, double step, std::int32_t n) {
    vesk::InterpolateHwCorrections(session_, start, step, n);
}

} // namespace vesk

// Opening, identifying and closing the instrument, the defaults, and the
// diagnostic window.
#include "automation/ServerOps.h"

#include "app/Defaults.h"
#include "app/Paths.h"
#include "app/StartUp.h"
#include "core/Bytes.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Commands.h"
#include "instrument/FtDriver.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"

#include <algorithm>

namespace vesk::ops {

namespace {

// Runs a statement of the open sequence, skipping it when it raises a
// run-time error: the sequence goes on and reports only the serial.
template <class F> void Skipping(F&& statement) {
    try {
        statement();
    } catch (const RuntimeError&) {
    }
}

} // namespace

bool HasInstrument(const ServerState& st) {
    // The guard follows the open link too: after CloseVNA the serial stays
    // known, but nothing can answer.
    return st.session.instrumentInfo.InstrumentSerial != 0 && st.session.usbLink.UsbOpen;
}

void ServerDefaults(ServerState& st) {
    Session& s = st.session;
    InitialiseDefaults(s, st.services, AppFlavour::Server);
    s.calibration.CalUnknownThru = false;
    s.calibration.CalInterpolated = false;
    s.calKit.Port[1].ShortOpenDataOn = s.calKit.Port[2].ShortOpenDataOn = false;
    s.calKit.Port[1].ShortOpenDataAvail = s.calKit.Port[2].ShortOpenDataAvail = false;
    s.zo.ExternalZoMatch = false;
    s.embedding.Port1NetworkLoaded = s.embedding.Port2NetworkLoaded = false;
    s.traces.MemoryStored = false;
    // Nothing is measured under the defaults, whatever plan was in force:
    // the traces read the empty value a new plan leaves (0, -200 dB), and
    // a group delay or time domain asked for is made from it.
    EmptyMeasuredArrays(st);
    // The memory as well: it reads what an empty memory does, not a trace
    // of the calibration and plan before.
    for (std::size_t i = 0; i < 4; ++i) {
        std::fill(st.traces.MemRe[i].begin(), st.traces.MemRe[i].end(), 0.0);
        std::fill(st.traces.MemIm[i].begin(), st.traces.MemIm[i].end(), 0.0);
        st.traces.memUnder[i].reset();
    }
    st.traces.MemGdStale.fill(true);
    // Before any measurement there is nothing measured "yet" (a calibration
    // applied before ends here too).
    NewCalibrationInForce(st, MeasuredBefore(st.traces) ? "since InitVar or FND set the defaults"
                                                        : kYet);
    // No standard counts as measured either, with the plans they were taken
    // on: the paired steps' flags outlive Apply, and their plans would hold
    // a calibration at any other plan incomplete.
    st.steps = {};
}

namespace {

// Another thread may claim the device from now on.
void LetGoOfDevice(ServerState& st) {
    if (st.heldDevice.empty()) return;
    ReleaseInstrument(st.heldDevice);
    st.heldDevice.clear();
}

} // namespace

std::int32_t FindVNA(ServerState& st, const std::string* serial) {
    Session& s = st.session;
    InstrumentInfo& info = s.instrumentInfo;
    info.InstrumentSerial = 0;
    LetGoOfDevice(st);
    if (s.usbLink.UsbOpen) {
        CloseUSB(s);
        s.usbLink.UsbOpen = false;
    }
    std::string opened = "Open Failed";
    Skipping(
        [&] { opened = serial ? OpenBySerialUSB(s, *serial) : OpenUSB(s, kUsbSeriesDescription); });
    s.usbLink.UsbOpen = opened == "OK";
    if (!s.usbLink.UsbOpen) {
        st.refusal = serial ? ArgumentRefused("SN", *serial,
                                              "no instrument of this USB serial number could be "
                                              "opened (" +
                                                  opened + ")")
                            : "no instrument could be opened (" + opened + ")";
        return 0;
    }

    // The device is claimed before a byte goes to it: when another client
    // thread has it open, it is not ours to purge, query or set, and this
    // thread's settings stay as they were, as when no device opens. A bridge
    // without a USB serial number is claimed by the port it is plugged into;
    // a driver that cannot tell one bridge from another leaves nothing to
    // claim, and its exclusive open is all there is.
    const std::string device = s.usbLink.driver->DeviceKey(s.usbLink.USBHandle);
    std::int32_t holder = 0;
    if (!device.empty() && !ClaimInstrument(device, holder)) {
        CloseUSB(s);
        s.usbLink.UsbOpen = false;
        // The holder names its instrument once it has read the serial.
        const std::string place = BusPlaceOf(device);
        st.refusal = (holder > 0       ? "instrument " + GeneralNumber(holder)
                      : !place.empty() ? "the instrument at USB " + place
                                       : "the instrument of USB serial number " + Quoted(device)) +
                     " is open on another thread of this process; call CloseVNA on that thread, "
                     "or FNDSN with the USB serial number of another instrument";
        return 0;
    }
    st.heldDevice = device;

    std::int32_t found = 0;
    Skipping([&] { Delay(s.clock, 500); });
    Skipping([&] { PurgeUSB(s); });
    Skipping([&] { ServerDefaults(st); });
    Skipping([&] { ReadHardwareId(s, st.services, found, AppFlavour::Server); });
    if (!st.heldDevice.empty()) NoteInstrumentSerial(st.heldDevice, found);
    info.InstrumentSerial = found;
    if (found > 0) st.lastSerialRead = found;
    Skipping([&] { SetBandwidth(s, s.sweepPlan.BandwidthRequest); });
    Skipping([&] { SetCWMode(s, false, kCWOffTimeMs); });
    if (found <= 0) {
        st.dll.ErrFlag = true;
        st.refusal = "the instrument gave no serial number; the error flag is set";
    } else {
        Skipping([&] { InitialiseInstrument(s, st.services, AppFlavour::Server); });
        st.dll.ErrFlag = false;
        s.sweepPlan.TriggerMode = kTriggerFree;
        Skipping([&] { SetTriggerMode(s); });
        Skipping([&] {
            SendUSB(s, CmdHello());
            WaitAck(s);
        });
    }
    st.dll.RawMode = false;
    BuildUserDataPaths(s.paths, ProfileHome());
    return found;
}

std::string CloseVNA(ServerState& st) {
    Session& s = st.session;
    if (!s.usbLink.UsbOpen) return Refuse(st, "Error", "no instrument link is open");
    const std::string answer = CloseUSB(s);
    if (answer != "OK")
        st.refusal = "the USB link did not close cleanly; it is dropped all the same";
    s.usbLink.UsbOpen = false;
    LetGoOfDevice(st);
    return answer;
}

std::string InitVar(ServerState& st) {
    ServerDefaults(st);
    return "OK";
}

std::string InsDiag(ServerState& st) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "Tests not performed");
    // The window sets DiagDone when a run of its tests completes.
    st.dll.DiagDone = false;
    if (!st.ShowWindow(kDiagnosticsTests))
        return Refuse(st, "Tests not performed", "no window can be shown here");
    if (!st.dll.DiagDone)
        st.refusal = "the diagnostic window was closed before a run of its tests completed";
    return st.dll.DiagDone ? "Tests completed" : "Tests not performed";
}

bool ShowInstrumentWindow(ServerState& st, const char* name) {
    // Nothing is shown without an open instrument: before FND, and after
    // CloseVNA, when the window's controls would reach one through the ready
    // check's reopen.
    if (!HasInstrument(st)) {
        RefuseWithoutInstrument(st);
        return false;
    }
    return st.ShowWindow(name);
}

} // namespace vesk::ops

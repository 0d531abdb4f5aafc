/*
 * Reads the instrument's identity records into the Hardware Info window's text, and hides that
 * window on Close. Refresh turns Timer1 off for the read and back on for both success and failure.
 * In demo mode nothing is read, and HardwareInfoNote gives the window the text that explains this.
 */
#include "service/HardwareInfo.h"

#include "core/Host.h"
#include "core/SigGenWindowNames.h"
#include "core/records/WindowState.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "session/WindowStates.h"

namespace vesk {

std::string HardwareInfoNote(const Session& session) {
    // Outside demo mode the note is empty, so an instrument's records appear with nothing beside
    // them.
    if (!session.usbLink.DemoModeOn) return {};
    return "Demo mode: the serial and hardware numbers are the recorded demonstration's, not "
           "an instrument's; Refresh reads nothing.";
}

bool HardwareInfo_Refresh(Session& session) {
    // In demo mode Timer1 is not touched and the text is not rewritten.
    if (session.usbLink.DemoModeOn) return false;
    Host& host = session.host;
    CheckInstrument(session); // wakes the link; its answer is asked again per record
    host.SetTimerEnabled(TimerId::Timer1, false);

    IdentityRecords records{};
    if (!ReadIdentityRecords(session, records)) {
        host.MsgBox("No Response", kHardwareInfoCaption, MsgButtons::OK, MsgIcon::Critical);
        // The main window's timer runs again whatever the instrument did.
        host.SetTimerEnabled(TimerId::Timer1, true);
        return false;
    }
    // The text is replaced only after ReadIdentityRecords reports that every record arrived, so a
    // partial read never shows.
    session.windows.HardwareInfo.Text1 = HardwareIdentityText(records);
    host.SetTimerEnabled(TimerId::Timer1, true);
    return true;
}

void HardwareInfo_Close(Session& session) {
    session.host.HideWindow(kHardwareInfo);
}

} // namespace vesk

/*
 * Reads the instrument's identity records and formats them for the hardware information window.
 * HardwareInfo_Refresh pauses Timer1 and reads each identity record from the EEPROM at a
 * fixed-size offset, checking for a response after each one. It then overwrites record 10 with the
 * version reply and stores the text from HardwareIdentityText in the window record. Timer1 is
 * enabled again on both the failure and success paths. In demo mode nothing is read and the timer
 * is not touched.
 */
#include "siggen/HardwareInfo.h"

#include "core/Host.h"
#include "session/Session.h"
#include "instrument/Commands.h"
#include "instrument/UsbLink.h"
#include "siggen/EepromMap.h"

namespace vesk {

std::string HardwareIdentityText(const IdentityRecords& r) {
    const std::string tab = "\t", nl = "\r\n";
    // A model record equal to kQ6ModelRecord is shown as kQ6ModelName. Any other record is shown
    // as it was read.
    const std::string model = r[1] == kQ6ModelRecord ? std::string(kQ6ModelName) : r[1];
    // Records are indexed from 1 and each gets a tab-separated label and a CRLF line end. Record
    // 10 is prefixed with "V".
    return " Model: " + tab + tab + model + nl +                      //
           " S/N: " + tab + tab + SerialTextFromIdentity(r[2]) + nl + //
           " DWG: " + tab + tab + r[3] + "Iss: " + r[4] + nl +        //
           " Main board S/N: " + tab + r[5] + nl +                    //
           " N/A: " + tab + tab + r[6] + nl +                         //
           " N/A: " + tab + tab + r[7] + nl +                         //
           " Controller DWG: " + tab + r[8] + "Iss:" + r[9] + nl +    //
           " Embedded S/W:" + tab + "V" + r[10] + nl +                //
           " N/A:" + tab + tab + r[11] + nl +                         //
           " N/A:" + tab + tab + r[12] + nl +                         //
           " N/A:" + tab + tab + r[13] + nl +                         //
           " Build Date: " + tab + r[14] + nl +                       //
           " Hardware S/N: " + tab + r[15] + nl;
}

bool HardwareInfo_Refresh(Session& session) {
    if (session.usbLink.DemoModeOn) return false;
    Host& host = session.host;
    CheckInstrument(session); // wakes the link; its answer is asked again per record
    host.SetTimerEnabled(TimerId::Timer1, false);

    IdentityRecords records{};
    for (std::int32_t n = 1; n <= kIdentityRecords; ++n) {
        // Record n starts kIdentityRecordBytes * (n - 1) bytes in. Record 3, for example, starts
        // two records' length from the start.
        records[static_cast<std::size_t>(n)] =
            SendRead(session, CmdEepromRead(kIdentityRecordBytes, kIdentityRecordBytes * (n - 1)),
                     kIdentityRecordBytes);
        CheckInstrument(session);
        // The loop stops at the first record without a response. The records read so far are
        // dropped and the window text keeps its earlier value.
        if (session.usbLink.NoResponse) {
            host.MsgBox("No Response", kHardwareInfoCaption, MsgButtons::OK, MsgIcon::Critical);
            // The main window's timer runs again whatever the instrument did.
            host.SetTimerEnabled(TimerId::Timer1, true);
            return false;
        }
    }
    // Record 10 is replaced by the version reply after the EEPROM read.
    records[10] = SendRead(session, CmdVersion(), kVersionReplyBytes);
    session.windows.HardwareInfo.Text1 = HardwareIdentityText(records);
    host.SetTimerEnabled(TimerId::Timer1, true);
    return true;
}

void HardwareInfo_Close(Session& session) {
    session.host.HideWindow(kHardwareInfoWindow);
}

} // namespace vesk

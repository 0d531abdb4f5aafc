/*
 * Adapts the session's USB link to the generic ReadIdentityRecords template and formats identity
 * records for display. SessionLink forwards SendUSB and ReadUSB to the session's free functions.
 * It turns CheckInstrument into the boolean the template tests by reading NoResponse after the
 * check. SerialTextFromIdentity and HardwareIdentityText only read the records and cope with short
 * ones, so they can show whatever a stopped read left behind.
 */
#include "instrument/Identity.h"

#include "instrument/UsbLink.h"
#include "session/Session.h"

namespace vesk {

namespace {

// The session's link with the calls ReadIdentityRecords makes.
class SessionLink {
public:
    explicit SessionLink(Session& session) : session_(session) {}
    void SendUSB(const Command& command) { vesk::SendUSB(session_, command); }
    std::string ReadUSB(std::int32_t count) { return vesk::ReadUSB(session_, count); }
    // The check itself returns nothing; the answer is the NoResponse flag it leaves in the
    // session's link state.
    bool CheckInstrument() {
        vesk::CheckInstrument(session_);
        return session_.usbLink.NoResponse;
    }

private:
    Session& session_;
};

// Characters `first` (from 1) to first + count - 1, as far as the text reaches.
std::string_view Mid(std::string_view text, std::size_t first, std::size_t count) {
    // With first at 0 the subtraction wraps to the largest size_t, so that gives an empty view
    // too, as does a start past the end; substr then trims count to what remains.
    if (first - 1 >= text.size()) return {};
    return text.substr(first - 1, count);
}

} // namespace

bool ReadIdentityRecords(Session& session, IdentityRecords& records) {
    SessionLink link(session);
    return ReadIdentityRecords(link, records);
}

std::string SerialTextFromIdentity(std::string_view record2) {
    // Example: record "12345678901" gives "12345/67890"; the eleventh character is not shown.
    return std::string(Mid(record2, 1, 5)) + "/" + std::string(Mid(record2, 6, 5));
}

std::string HardwareIdentityText(const IdentityRecords& r) {
    const std::string tab = "\t", nl = "\r\n";
    const std::string& modelRecord = r[kIdentityModel];
    // Only an exact match, trailing blank included, is replaced by the model name.
    const std::string model =
        modelRecord == kQ6ModelRecord ? std::string(kQ6ModelName) : modelRecord;
    // Records 6, 7 and 11 to 13 are shown as they are, unnamed.
    return " Model: " + tab + tab + model + nl +                                                  //
           " S/N: " + tab + tab + SerialTextFromIdentity(r[kIdentitySerial]) + nl +               //
           " DWG: " + tab + tab + r[kIdentityDrawing] + "Iss: " + r[kIdentityDrawingIssue] + nl + //
           " Main board S/N: " + tab + r[kIdentityMainBoardSerial] + nl +                         //
           " N/A: " + tab + tab + r[6] + nl +                                                     //
           " N/A: " + tab + tab + r[7] + nl +                                                     //
           " Controller DWG: " + tab + r[kIdentityControllerDrawing] +
           "Iss:" + r[kIdentityControllerIssue] + nl +                     //
           " Embedded S/W:" + tab + "V" + r[kIdentityVersionRecord] + nl + //
           " N/A:" + tab + tab + r[11] + nl +                              //
           " N/A:" + tab + tab + r[12] + nl +                              //
           " N/A:" + tab + tab + r[13] + nl +                              //
           " Build Date: " + tab + r[kIdentityBuildDate] + nl +            //
           " Hardware S/N: " + tab + r[kIdentityHardwareSerial] + nl;
}

} // namespace vesk

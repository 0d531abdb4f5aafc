#pragma once

// The instrument's identity: 15 records of 11 text bytes at the start of its
// EEPROM (model, serial, drawings, build date, hardware serial), read at
// start-up and by the Hardware Information window, and the text that window
// shows them in.

#include "instrument/Commands.h"
#include "instrument/UsbLink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

struct Session;

// EEPROM byte addresses 0 to 164.
inline constexpr std::int32_t kIdentityAddress = 0;
inline constexpr std::int32_t kIdentityRecords = 15;
inline constexpr std::int32_t kIdentityRecordBytes = 11;
// The records by number (IdentityRecords' index), as the Hardware
// Information window shows them; 6, 7 and 11 to 13 hold nothing it names.
inline constexpr std::size_t kIdentityModel = 1; // a drawing number: kQ6ModelRecord
inline constexpr std::size_t kIdentitySerial = 2;
inline constexpr std::size_t kIdentityDrawing = 3;
inline constexpr std::size_t kIdentityDrawingIssue = 4;
inline constexpr std::size_t kIdentityMainBoardSerial = 5;
inline constexpr std::size_t kIdentityControllerDrawing = 8;
inline constexpr std::size_t kIdentityControllerIssue = 9;
// The record the firmware's version reply takes the place of when read.
inline constexpr std::int32_t kIdentityVersionRecord = 10;
inline constexpr std::size_t kIdentityBuildDate = 14;
inline constexpr std::size_t kIdentityHardwareSerial = 15;

// Identity record 1 of the Q6 model (with its trailing blank) and the name
// it is shown as.
inline constexpr const char* kQ6ModelRecord = "VK24-10-07 ";
inline constexpr const char* kQ6ModelName = "VeskVNA Q6";

// The identity records as read, indexed 1 to 15 (element 0 unused); record
// 10 holds the firmware's version reply.
using IdentityRecords = std::array<std::string, 16>;

// Reads the 15 records, each followed by a ready check, then the version
// reply into record 10. Link is anything with the link's calls:
// SendUSB(command), ReadUSB(count), and CheckInstrument() answering true
// when the instrument did not answer. False when it fell silent after a
// record: the read stops there, records read so far kept, the rest as they
// were.
template <class Link> bool ReadIdentityRecords(Link& link, IdentityRecords& records) {
    for (std::int32_t n = 1; n <= kIdentityRecords; ++n) {
        link.SendUSB(
            CmdEepromRead(kIdentityRecordBytes, kIdentityAddress + kIdentityRecordBytes * (n - 1)));
        records[static_cast<std::size_t>(n)] = link.ReadUSB(kIdentityRecordBytes);
        if (link.CheckInstrument()) return false;
    }
    link.SendUSB(CmdVersion());
    records[kIdentityVersionRecord] = link.ReadUSB(kVersionReplyBytes);
    return true;
}
// The same over the session's own link.
bool ReadIdentityRecords(Session& session, IdentityRecords& records);

// Characters 1 to 5, "/", characters 6 to 10 of identity record 2, as far
// as the record reaches.
std::string SerialTextFromIdentity(std::string_view record2);

// The Hardware Information text: 13 lines, each ended by CR LF, the records
// shown byte for byte (a short record only shortens its own line). Record 1
// is shown as the model name when it is the Q6 drawing number.
std::string HardwareIdentityText(const IdentityRecords& records);

} // namespace vesk

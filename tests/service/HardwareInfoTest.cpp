// The Hardware Information window against the virtual instrument.

#include "service/HardwareInfo.h"
#include "core/records/WindowState.h"
#include "instrument/UsbLink.h"
#include "session/WindowStates.h"
#include "siggen/SigGenBench.h"

#include <gmock/gmock.h>

namespace vesk::test {
namespace {

TEST(HardwareInfo, RefreshShowsTheIdentityRecordsAndTheFirmwareVersion) {
    SimBench b;
    b.host.timers[TimerId::Timer1] = true;
    // With Timer1 running, a refresh reads the fifteen identity records, one P command each, and
    // returns true without any message box.
    ASSERT_TRUE(HardwareInfo_Refresh(b.session));
    EXPECT_TRUE(b.host.messages.empty());
    // The unassigned records hold whatever the factory left there; compare
    // the lines that carry meaning and the layout of the rest.
    const std::string& text = b.session.windows.HardwareInfo.Text1;
    // Fifteen records give thirteen CRLF-ended lines, because records 3 and 4 share a line, and so
    // do records 8 and 9.
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 13u);
    for (const char* line :
         {" Model: \t\tVeskVNA Q6\r\n", " S/N: \t\tQ6A19/01234\r\n", " Embedded S/W:\tV1.7\r\n",
          " Build Date: \t2019-02-14 \r\n", " Hardware S/N: \tHW012345   \r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Timer1 is on again once the refresh is over.
    EXPECT_TRUE(b.host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(b.CommandsStartingWith("P"), 15);
}

// The one identity read (the start-up's and the window's): each record as
// the EEPROM holds it, and the firmware's own version reply in place of
// record 10, whatever record 10 holds.
TEST(HardwareInfo, IdentityReadTakesEachRecordFromTheEepromAndTheVersionFromTheFirmware) {
    SimBench b;
    b.vi.SetVersion("2.1");
    IdentityRecords records{};
    // The array is filled from index 1. The expected bytes come straight from the image at
    // kIdentityAddress, kIdentityRecordBytes per record.
    ASSERT_TRUE(ReadIdentityRecords(b.session, records));
    const auto& eeprom = b.vi.Eeprom();
    for (int n = 1; n <= kIdentityRecords; ++n) {
        const auto first = eeprom.begin() + kIdentityAddress + kIdentityRecordBytes * (n - 1);
        const std::string stored(first, first + kIdentityRecordBytes);
        EXPECT_EQ(records[std::size_t(n)], n == kIdentityVersionRecord ? "2.1" : stored) << n;
    }
    // The serial record keeps its raw form; the slash appears only in the window text.
    EXPECT_EQ(records[kIdentitySerial], "Q6A1901234 ");
    EXPECT_EQ(b.CommandsStartingWith("P"), kIdentityRecords);
    EXPECT_EQ(b.CommandsStartingWith("V"), 1);
}

TEST(HardwareInfo, TextShowsEveryRecordAsItStands) {
    IdentityRecords r;
    for (int n = 1; n <= 15; ++n)
        r[static_cast<std::size_t>(n)] = "r" + std::to_string(n);
    r[1] = "VK24-10-07"; // without its trailing blank: not the model name
    r[2] = "AB12301234 ";
    // The version record is shown behind a V, as V1.7.
    r[10] = "1.7";
    // Records 3 and 4 share the DWG line and records 8 and 9 share the controller line, so fifteen
    // records make thirteen lines. The serial gets its slash after the fifth character.
    const std::string expected = " Model: \t\tVK24-10-07\r\n"
                                 " S/N: \t\tAB123/01234\r\n"
                                 " DWG: \t\tr3Iss: r4\r\n"
                                 " Main board S/N: \tr5\r\n"
                                 " N/A: \t\tr6\r\n"
                                 " N/A: \t\tr7\r\n"
                                 " Controller DWG: \tr8Iss:r9\r\n"
                                 " Embedded S/W:\tV1.7\r\n"
                                 " N/A:\t\tr11\r\n"
                                 " N/A:\t\tr12\r\n"
                                 " N/A:\t\tr13\r\n"
                                 " Build Date: \tr14\r\n"
                                 " Hardware S/N: \tr15\r\n";
    EXPECT_EQ(HardwareIdentityText(r), expected);
    // Only the record equal to kQ6ModelRecord shows as the model name. The first 21 characters
    // cover the label, two tabs, the ten-character name and the CR.
    r[1] = kQ6ModelRecord;
    EXPECT_EQ(HardwareIdentityText(r).substr(0, 21), " Model: \t\tVeskVNA Q6\r");
}

TEST(HardwareInfo, SilenceKeepsTheOldTextAndSwitchesTheTimerBackOn) {
    SimBench b;
    b.session.windows.HardwareInfo.Text1 = "before";
    b.host.timers[TimerId::Timer1] = true;
    // The first record request goes unanswered, so the refresh fails. It shows one critical No
    // Response box, sends no further P commands and leaves the previous text in place.
    b.vi.InjectSilence();
    EXPECT_FALSE(HardwareInfo_Refresh(b.session));
    ASSERT_FALSE(b.host.messages.empty());
    EXPECT_EQ(b.host.messages.back().text, "No Response");
    EXPECT_EQ(b.host.messages.back().caption, kHardwareInfoCaption);
    EXPECT_EQ(b.host.messages.back().icon, MsgIcon::Critical);
    EXPECT_EQ(b.CommandsStartingWith("P"), 1); // stopped after the first record
    EXPECT_EQ(b.session.windows.HardwareInfo.Text1, "before");
    EXPECT_TRUE(b.host.TimerEnabled(TimerId::Timer1));
}

TEST(HardwareInfo, DemoModeSendsNothing) {
    SimBench b;
    b.session.usbLink.DemoModeOn = true;
    b.session.windows.HardwareInfo.Text1 = "from start-up";
    // The logs are cleared after the bench's own start-up, so the empty check sees only what the
    // refresh sent.
    b.vi.ClearLogs();
    EXPECT_FALSE(HardwareInfo_Refresh(b.session));
    EXPECT_EQ(b.session.windows.HardwareInfo.Text1, "from start-up");
    EXPECT_TRUE(b.vi.CommandLog().empty());
}

} // namespace
} // namespace vesk::test

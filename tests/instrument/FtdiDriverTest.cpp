/*
 * Tests FtdiDriver on whatever real USB the machine has, where no analyser is attached: opens by
 * description, serial number or empty string fail, the link reports "Open Failed" and "Close
 * Failed", and each driver call on a never-opened handle returns InvalidHandle.
 */
#include "instrument/ftdi/FtdiDriver.h"

#include "LinkTestSupport.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// No instrument is attached where the tests run; the real backend must say
// so politely whatever the machine's USB looks like (no bus, no permission,
// other FTDI bridges).
constexpr const char* kAbsent = "VeskVNA test: no such analyser";

TEST(FtdiDriver, OpeningAnAbsentDeviceFails) {
    ManualClock clock;
    FtdiDriver driver(clock);
    FtHandle handle = 0;
    // Only "not Ok" is checked, because which failure comes back depends on the machine's bus,
    // permissions and other bridges.
    EXPECT_NE(driver.OpenEx(kAbsent, FtOpenBy::Description, handle), FtStatus::Ok);
    EXPECT_NE(driver.OpenEx("no-such-serial", FtOpenBy::SerialNumber, handle), FtStatus::Ok);
    EXPECT_NE(driver.OpenEx("", FtOpenBy::Description, handle), FtStatus::Ok);
}

TEST(FtdiDriver, TheLinkAnswersOpenFailed) {
    ManualClock clock;
    FakeHost host;
    FtdiDriver driver(clock);
    Session session(host, clock);
    session.usbLink.driver = &driver;
    EXPECT_EQ(OpenUSB(session, kAbsent), "Open Failed");
    EXPECT_EQ(OpenBySerialUSB(session, "no-such-serial"), "Open Failed");
    // Both opens failed, so the link has nothing to close and answers "Close Failed".
    EXPECT_EQ(CloseUSB(session), "Close Failed");
}

// Handle 42 never came from OpenEx, so every entry point, Close included, must refuse it.
TEST(FtdiDriver, UnknownHandlesAreRefused) {
    ManualClock clock;
    FtdiDriver driver(clock);
    unsigned char byte = 0;
    // n starts at 7 so the check below proves a refused read resets the count to zero.
    std::uint32_t n = 7;
    EXPECT_EQ(driver.Read(42, &byte, 1, n), FtStatus::InvalidHandle);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(driver.Write(42, &byte, 1, n), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.GetQueueStatus(42, n), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.Purge(42, kFtPurgeRx | kFtPurgeTx), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.SetTimeouts(42, 4000, 4000), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.SetUSBParameters(42, 512, 512), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.SetLatencyTimer(42, 1), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.SetFlowControl(42, kFtFlowRtsCts, 17, 19), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.CyclePort(42), FtStatus::InvalidHandle);
    EXPECT_EQ(driver.Close(42), FtStatus::InvalidHandle);
}

} // namespace
} // namespace vesk::test

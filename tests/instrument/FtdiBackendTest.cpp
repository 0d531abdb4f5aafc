// The libftdi backend run against the scripted libftdi: device search,
// the read-ahead buffer and its time-out, port cycles and cable faults, from
// the driver calls up through the link.

#include "instrument/ftdi/FtdiDriver.h"

#include "FtdiBusSupport.h"
#include "LinkTestSupport.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"
#include "support/TestCommand.h"

#include <ftdi.h>

#include <gtest/gtest.h>

#include <vector>

namespace vesk::test {
namespace {

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

class FtdiBackend : public ::testing::Test {
protected:
    FtdiBackend() : session(host, clock) { session.usbLink.driver = &driver; }

    FtHandle OpenAnalyser() {
        EXPECT_EQ(OpenUSB(session, kUsbSeriesDescription), "OK");
        // Open as the desktop's start-up and the library's client leave it.
        session.usbLink.InstrumentFound = true;
        session.usbLink.UsbOpen = true;
        return session.usbLink.USBHandle;
    }

    // One byte per driver call, as the desktop link reads.
    std::string ReadBytes(FtHandle h, std::size_t n, FtStatus& last) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char b = 0;
            std::uint32_t got = 0;
            last = driver.Read(h, &b, 1, got);
            if (got != 1) break;
            out.push_back(static_cast<char>(b));
        }
        return out;
    }

    // The bridge holds the link's settings: on the chip the 1 ms latency
    // timer and RTS/CTS, in libftdi's context 512-byte chunks and the 4 s
    // write time-out.
    void ExpectConfigured() {
        const ftdi_context* ctx = usb.bus.Claimant(usb.analyser);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(usb.analyser.latencyMs, 1);
        EXPECT_EQ(usb.analyser.flowControl, SIO_RTS_CTS_HS);
        EXPECT_EQ(ctx->readbuffer_chunksize, 512u);
        EXPECT_EQ(ctx->writebuffer_chunksize, 512u);
        EXPECT_EQ(ctx->usb_write_timeout, 4000);
    }

    // A one-byte read from a silent device waits out the 4 s read time-out
    // on the program's clock and returns nothing.
    void ExpectSilentRead(FtHandle h) {
        const std::int64_t t0 = clock.NowMs();
        unsigned char b = 0;
        std::uint32_t got = 0;
        EXPECT_EQ(driver.Read(h, &b, 1, got), FtStatus::Ok);
        EXPECT_EQ(got, 0u);
        EXPECT_GE(clock.NowMs() - t0, 4000);
        EXPECT_LE(clock.NowMs() - t0, 4005);
    }

    std::uint32_t Queue(FtHandle h) {
        std::uint32_t n = 0;
        EXPECT_EQ(driver.GetQueueStatus(h, n), FtStatus::Ok);
        return n;
    }

    ManualClock clock;
    TimedDevice device{clock};
    CrowdedBus usb{clock, &device};
    FtdiDriver driver{clock};
    FakeHost host;
    Session session;
};

TEST_F(FtdiBackend, OpensTheRightBridgeAmongMany) {
    struct Case {
        const char* name;
        FtOpenBy how;
        FtStatus status;
        FakeBridge* opened;
    };
    const Case cases[] = {
        // The locked bridge and the busy analyser are passed over.
        {kUsbSeriesDescription, FtOpenBy::Description, FtStatus::Ok, &usb.analyser},
        {kAnalyserSerial, FtOpenBy::SerialNumber, FtStatus::Ok, &usb.analyser},
        {"Dual RS232", FtOpenBy::Description, FtStatus::Ok, &usb.other},
        {"FT232R USB UART", FtOpenBy::Description, FtStatus::DeviceNotOpened, nullptr},
        {"VK6Q09999", FtOpenBy::SerialNumber, FtStatus::DeviceNotOpened, nullptr},
        // Strings that cannot be read match nothing.
        {"Locked bridge", FtOpenBy::Description, FtStatus::DeviceNotFound, nullptr},
        {"LK0001", FtOpenBy::SerialNumber, FtStatus::DeviceNotFound, nullptr},
        // Descriptions and serials are not mixed up, and match whole.
        {kAnalyserSerial, FtOpenBy::Description, FtStatus::DeviceNotFound, nullptr},
        {"VeskVNA Series", FtOpenBy::Description, FtStatus::DeviceNotFound, nullptr},
        {kUsbModelDescription, FtOpenBy::Description, FtStatus::DeviceNotFound, nullptr},
        {"", FtOpenBy::Description, FtStatus::DeviceNotFound, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtHandle h = 0;
        ASSERT_EQ(driver.OpenEx(c.name, c.how, h), c.status);
        if (c.opened == nullptr) continue;
        EXPECT_NE(usb.bus.Claimant(*c.opened), nullptr);
        // libftdi's default detach mode took the kernel's serial driver off.
        EXPECT_FALSE(c.opened->kernelDriverBound);
        // The bridge opened by its description is told by its serial number.
        EXPECT_EQ(driver.DeviceKey(h), c.opened->serial);
        // A second open of an open device is refused, as the ready check's
        // reopen expects.
        FtHandle again = 0;
        EXPECT_EQ(driver.OpenEx(c.name, c.how, again), FtStatus::DeviceNotOpened);
        EXPECT_EQ(driver.Close(h), FtStatus::Ok);
        EXPECT_EQ(usb.bus.Claimant(*c.opened), nullptr);
        EXPECT_EQ(driver.DeviceKey(h), "");
    }
    EXPECT_EQ(usb.bus.LiveContexts(), 0);

    usb.bus.libusbFails = true;
    FtHandle h = 0;
    EXPECT_EQ(driver.OpenEx(kUsbSeriesDescription, FtOpenBy::Description, h),
              FtStatus::DeviceNotFound);
}

// Bridges without a USB serial number, one whose descriptor names no serial
// string (which libftdi fails to read) and one whose string is empty, open by
// their description and are told apart by where each is plugged in, known
// before a byte goes to either and kept through a port cycle.
TEST_F(FtdiBackend, BridgesWithoutASerialAreKnownByTheirPort) {
    FakeBridge& noString = usb.bus.Add(
        {.description = kUsbSeriesDescription, .serialString = false, .bus = 3, .ports = {4, 2}});
    FakeBridge& blank = usb.bus.Add({.description = kUsbSeriesDescription, .bus = 3, .ports = {1}});
    FakeBridge& portless =
        usb.bus.Add({.description = kUsbSeriesDescription, .bus = 2, .address = 9});
    portless.ports.clear(); // libusb cannot tell its ports

    // The analyser with a serial number is listed first.
    FtHandle first = 0;
    ASSERT_EQ(driver.OpenEx(kUsbSeriesDescription, FtOpenBy::Description, first), FtStatus::Ok);
    EXPECT_EQ(driver.DeviceKey(first), kAnalyserSerial);
    EXPECT_EQ(BusPlaceOf(driver.DeviceKey(first)), "");

    struct Case {
        FakeBridge* bridge;
        const char* place;
    };
    const Case cases[] = {
        {&noString, "port 3-4.2"},
        {&blank, "port 3-1"},
        {&portless, "bus 2 address 9"},
    };
    std::vector<FtHandle> open{first};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        FtHandle h = 0;
        ASSERT_EQ(driver.OpenEx(kUsbSeriesDescription, FtOpenBy::Description, h), FtStatus::Ok);
        open.push_back(h);
        EXPECT_NE(usb.bus.Claimant(*c.bridge), nullptr);
        EXPECT_EQ(driver.DeviceKey(h), BusPlaceKey(c.place));
        EXPECT_EQ(BusPlaceOf(driver.DeviceKey(h)), c.place);
        EXPECT_EQ(c.bridge->written, "");
        ASSERT_EQ(driver.CyclePort(h), FtStatus::Ok);
        EXPECT_NE(usb.bus.Claimant(*c.bridge), nullptr);
        EXPECT_EQ(driver.DeviceKey(h), BusPlaceKey(c.place));
    }
    // Every analyser is taken now, and none is found by a blank serial number.
    FtHandle h = 0;
    EXPECT_EQ(driver.OpenEx(kUsbSeriesDescription, FtOpenBy::Description, h),
              FtStatus::DeviceNotOpened);
    EXPECT_EQ(driver.OpenEx("", FtOpenBy::SerialNumber, h), FtStatus::DeviceNotFound);
    for (FtHandle each : open)
        EXPECT_EQ(driver.Close(each), FtStatus::Ok);
    EXPECT_EQ(usb.bus.LiveContexts(), 0);
}

TEST_F(FtdiBackend, TheLinkConfiguresTheBridge) {
    for (bool bySerial : {false, true}) {
        SCOPED_TRACE(bySerial);
        ASSERT_EQ(bySerial ? OpenBySerialUSB(session, kAnalyserSerial)
                           : OpenUSB(session, kUsbSeriesDescription),
                  "OK");
        ExpectConfigured();
        EXPECT_EQ(CloseUSB(session), "OK");
        EXPECT_EQ(usb.bus.Claimant(usb.analyser), nullptr);
        // Power-on settings again for the next round.
        usb.Unplug();
        usb.Replug();
        clock.Advance(usb.bus.enumerateMs);
    }
}

TEST_F(FtdiBackend, ReadAheadAcrossPacketBoundaries) {
    const FtHandle h = OpenAnalyser();
    const std::string sent = Pattern(1200);
    device.SendNow(sent);
    // A full chunk goes at once; 496 data bytes fit in a 512-byte chunk.
    const std::int64_t t0 = clock.NowMs();
    EXPECT_EQ(Queue(h), 496u);
    EXPECT_EQ(clock.NowMs(), t0);

    FtStatus st = FtStatus::Ok;
    std::string got = ReadBytes(h, 495, st);
    EXPECT_EQ(Queue(h), 1u + 496u); // the next chunk was waiting in the chip
    got += ReadBytes(h, 1200 - 495, st);
    EXPECT_EQ(st, FtStatus::Ok);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(Queue(h), 0u);
    // The short tail waited out the latency timer: 1 ms.
    EXPECT_EQ(usb.analyser.pieces, (std::vector<std::size_t>{496, 496, 208}));
    EXPECT_LE(clock.NowMs() - t0, 3);
}

TEST_F(FtdiBackend, ReadTimeOutOnTheProgramClock) {
    const FtHandle h = OpenAnalyser();
    const std::int64_t t0 = clock.NowMs();
    // 20 bytes now, 10 more after 1.5 s, then nothing.
    device.SendAt(t0, Pattern(20));
    device.SendAt(t0 + 1500, Pattern(10));

    unsigned char buf[64] = {};
    std::uint32_t got = 0;
    // A read waits for what it asked as long as bytes keep coming...
    ASSERT_EQ(driver.Read(h, buf, 30, got), FtStatus::Ok);
    EXPECT_EQ(got, 30u);
    EXPECT_GE(clock.NowMs() - t0, 1500);
    EXPECT_LE(clock.NowMs() - t0, 1505);
    // ...and hands over what arrived when the 4 s time-out ends it.
    device.SendNow(Pattern(20));
    const std::int64_t t1 = clock.NowMs();
    ASSERT_EQ(driver.Read(h, buf, 32, got), FtStatus::Ok);
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 20), Pattern(20));
    EXPECT_GE(clock.NowMs() - t1, 4000);
    EXPECT_LE(clock.NowMs() - t1, 4005);
    EXPECT_GT(usb.analyser.emptyReads, 0); // polls that found nothing returned 0 bytes

    // Through the link: 20 of 32 bytes after one time-out, without recovery.
    device.SendNow(Pattern(20));
    const std::int64_t t2 = clock.NowMs();
    const int opens = usb.analyser.opens;
    EXPECT_EQ(ReadUSB(session, 32), Pattern(20));
    EXPECT_GE(clock.NowMs() - t2, 4000);
    EXPECT_LE(clock.NowMs() - t2, 4005);
    EXPECT_EQ(usb.analyser.opens, opens);
    EXPECT_EQ(usb.analyser.resets, 0);
}

TEST_F(FtdiBackend, ReadsOfBothLinkFlavours) {
    // The desktop reads byte by byte, the automation library in bulk; both
    // get a reply spread over three transfers whole and without a time-out.
    for (LinkFlavour flavour : {LinkFlavour::Desktop, LinkFlavour::Server}) {
        session.usbLink.flavour = flavour;
        OpenAnalyser();
        device.SendNow(Pattern(1200));
        const std::int64_t t0 = clock.NowMs();
        EXPECT_EQ(ReadUSB(session, 1200), Pattern(1200));
        EXPECT_LE(clock.NowMs() - t0, 3);
        EXPECT_EQ(CloseUSB(session), "OK");
    }
}

TEST_F(FtdiBackend, FailingReadsRecoverOnceWithoutTimeOuts) {
    OpenAnalyser();
    usb.analyser.readsFail = true;
    const int opens = usb.analyser.opens;
    const std::int64_t t0 = clock.NowMs();
    EXPECT_EQ(ReadUSB(session, 4), "");
    // One recovery (its 2.1 s of waits, a port cycle and a reopen), and no
    // 4 s read time-out: a failing read is no silent instrument.
    EXPECT_EQ(usb.analyser.opens - opens, 2);
    EXPECT_GE(clock.NowMs() - t0, 2100);
    EXPECT_LT(clock.NowMs() - t0, 2200);
    EXPECT_TRUE(host.messages.empty());
    usb.analyser.readsFail = false;
    device.SendNow("R");
    EXPECT_EQ(ReadUSB(session, 1), "R");
}

TEST_F(FtdiBackend, PurgeEmptiesTheReadAheadAndTheChip) {
    const FtHandle h = OpenAnalyser();
    device.SendNow(Pattern(1200));
    EXPECT_EQ(Queue(h), 496u); // in the read-ahead buffer, the rest in the chip
    EXPECT_EQ(PurgeUSB(session), "OK");
    EXPECT_EQ(Queue(h), 0u);
    ExpectSilentRead(h);
    // New bytes after the purge come through.
    device.SendNow("*");
    EXPECT_EQ(ReadUSB(session, 1), "*");
}

TEST_F(FtdiBackend, PortCycleReappliesTheSettings) {
    for (bool resetFails : {false, true}) {
        SCOPED_TRACE(resetFails);
        const FtHandle h = OpenAnalyser();
        usb.analyser.resetFails = resetFails;
        device.SendNow(Pattern(100));
        EXPECT_EQ(Queue(h), 100u);
        const int resets = usb.analyser.resets;
        ASSERT_EQ(CyclePortUSB(session), "OK");
        EXPECT_EQ(Queue(h), 0u); // what was waiting went with the cycle
        EXPECT_EQ(usb.analyser.resets, resets + (resetFails ? 0 : 1));
        ExpectConfigured();
        // The same handle works on, with the 4 s read time-out.
        ASSERT_EQ(PurgeUSB(session), "OK");
        ExpectSilentRead(h);
        EXPECT_EQ(SendUSB(session, CmdReady()), "OK");
        EXPECT_EQ(device.received.back(), 'Q');
        EXPECT_EQ(CloseUSB(session), "OK");
    }
    EXPECT_EQ(usb.bus.LiveContexts(), 0);
}

TEST_F(FtdiBackend, UnpluggedBridgeFailsFastAndComesBack) {
    const FtHandle h = OpenAnalyser();
    usb.Unplug();
    const std::int64_t t0 = clock.NowMs();
    unsigned char b = 'Q';
    std::uint32_t n = 9;
    EXPECT_EQ(driver.Write(h, &b, 1, n), FtStatus::IoError);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(driver.Read(h, &b, 1, n), FtStatus::IoError);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(clock.NowMs(), t0); // an error is no time-out
    EXPECT_EQ(driver.GetQueueStatus(h, n), FtStatus::IoError);
    EXPECT_EQ(driver.Purge(h, kFtPurgeRx), FtStatus::IoError);
    EXPECT_NE(driver.CyclePort(h), FtStatus::Ok);
    EXPECT_EQ(driver.Write(h, &b, 1, n), FtStatus::IoError);

    // Replugged: the old handle stays dead until a port cycle reopens it.
    usb.Replug();
    clock.Advance(usb.bus.enumerateMs);
    EXPECT_EQ(driver.Write(h, &b, 1, n), FtStatus::IoError);
    EXPECT_EQ(driver.CyclePort(h), FtStatus::Ok);
    EXPECT_EQ(driver.Write(h, &b, 1, n), FtStatus::Ok);
    EXPECT_EQ(usb.analyser.latencyMs, 1);
    EXPECT_EQ(driver.Close(h), FtStatus::Ok);
    EXPECT_EQ(usb.bus.LiveContexts(), 0);
}

TEST_F(FtdiBackend, WriteFaultsThroughTheLink) {
    struct Case {
        const char* what;
        std::deque<int> shortWrites;
        bool writesFail;
        const char* result;
        const char* delivered;
        int recoveries;
    };
    const Case cases[] = {
        {"a write that moves nothing", {0}, false, "OK", "QV", 1},
        {"writes that fail", {}, true, "Error", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenAnalyser();
        device.received.clear();
        usb.analyser.shortWrites = c.shortWrites;
        usb.analyser.writesFail = c.writesFail;
        const int opens = usb.analyser.opens;
        EXPECT_EQ(SendUSB(session, test::RawCommand("QV")), c.result);
        EXPECT_EQ(device.received, c.delivered);
        // A recovery cycles the port (one reopen) and opens the link again.
        EXPECT_EQ(usb.analyser.opens - opens, 2 * c.recoveries);
        EXPECT_TRUE(host.messages.empty());
        usb.analyser.writesFail = false;
        EXPECT_EQ(CloseUSB(session), "OK");
    }
}

} // namespace
} // namespace vesk::test

// The point readers, from the bytes on the link to the raw ratios, give
// exactly what they gave before the link's reads were made cheaper: digests
// of every value, answer, status text, beep, driver call and time-out,
// recorded from the earlier code over a table of link situations (whole
// records, records cut short at every byte, a silent instrument, a late
// record after the recovery, read errors, the library's bulk reads, demo
// mode and raw sample blocks).
#include "measure/PointReaders.h"

#include "MeasureFixture.h"
#include "core/NumericFlavour.h"
#include "instrument/FtDriver.h"
#include "instrument/Receivers.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "support/Digest.h"
#include "support/FakeFtDriver.h"

#include <cmath>
#include <deque>
#include <string>

namespace vesk::test {
namespace {

void PutWord(std::string& s, std::int32_t w) {
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<std::uint32_t>(w) >> (8 * i)) & 0xFF));
}

// A direction's record of eight words spread over the whole 32-bit range,
// with the overload limits crossed in some of them.
std::string Words(int seed) {
    std::string s;
    for (int i = 0; i < 8; ++i) {
        const double x = std::sin(1.7 * seed + 0.9 * i);
        const double scale = (seed + i) % 5 == 0 ? 2.1e9 : (seed % 3 == 0 ? 4e6 : 2.5e5);
        PutWord(s, static_cast<std::int32_t>(x * scale));
    }
    return s;
}

std::string RawBlocks(int seed) {
    std::string s;
    for (int n = 0; n < 32; ++n)
        PutWord(s, static_cast<std::int32_t>(9000 * std::sin(0.8 * n + seed)));
    return s;
}

// An emulator that answers each read with the next scripted reply, whatever
// was asked.
class ScriptedDemo final : public DemoLink {
public:
    std::deque<std::string> replies;
    std::uint64_t asked = 0; // a digest of the counts asked
    std::string DemoSend(const std::string&) override { return "OK"; }
    std::string DemoRead(std::int32_t count) override {
        asked = asked * 31 + static_cast<std::uint64_t>(count);
        if (replies.empty()) return {};
        std::string r = replies.front();
        replies.pop_front();
        return r;
    }
    std::int32_t DemoQueueCount() override { return 0; }
    std::string DemoPurge() override { return "OK"; }
};

// A bridge on which the rest of a record arrives once the recovery has
// purged the receive queue.
class RefillingDriver final : public FakeFtDriver {
public:
    using FakeFtDriver::FakeFtDriver;
    std::deque<std::string> afterPurge;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override {
        const FtStatus st = FakeFtDriver::Purge(handle, mask);
        if ((mask & kFtPurgeTx) && !afterPurge.empty()) {
            Queue(afterPurge.front());
            afterPurge.pop_front();
        }
        return st;
    }
};

enum class Reader { Forward, Reverse, Full, Raw };

class RecordedReadTest : public MeasureTest {
protected:
    RefillingDriver driver{clock};
    Digest d;

    void Open(LinkFlavour flavour) {
        CloseUSB(S());
        session = std::make_unique<Session>(host, clock);
        S().measure.Graph = &graph;
        S().usbLink.flavour = flavour;
        S().usbLink.driver = &driver;
        if (flavour == LinkFlavour::Server) S().measure.Flavour = NumericFlavour::Server;
        ASSERT_EQ(OpenUSB(S(), kUsbSeriesDescription), "OK");
        S().usbLink.InstrumentFound = true;
        S().usbLink.UsbOpen = true;
        InitFilterTables(S().receiverFilter);
    }

    // Runs a reader and folds in everything it gave and did.
    void Read(Reader reader, int bandwidthIndex, int lowFreq) {
        std::array<double, 16> v;
        v.fill(-7);
        bool ok = false;
        switch (reader) {
        case Reader::Forward:
            ok = ReadPointForward(S(), v[0], v[1], v[2], v[3], bandwidthIndex, lowFreq);
            break;
        case Reader::Reverse:
            ok = ReadPointReverse(S(), v[0], v[1], v[2], v[3], bandwidthIndex, lowFreq);
            break;
        case Reader::Full:
            ok = ReadPointFull(S(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], bandwidthIndex,
                               lowFreq);
            break;
        case Reader::Raw:
            ok = ReadPointRaw(S(), v, bandwidthIndex, lowFreq);
            break;
        }
        d.Value(ok);
        for (double x : v)
            d.Value(x);
        d.Text(host.panels[3]);
        d.Value(host.beepCount);
        d.Value(clock.NowMs());
        d.Value(driver.readCalls);
        d.Value(driver.timeouts);
        d.Value(driver.incoming.size());
    }

    std::uint64_t Result() {
        for (const std::string& c : driver.calls)
            d.Text(c);
        d.Value(host.messages.size());
        return d.Result();
    }
};

TEST_F(RecordedReadTest, WholeRecordsAtEveryBandwidth) {
    for (LinkFlavour flavour : {LinkFlavour::Desktop, LinkFlavour::Server}) {
        Open(flavour);
        int seed = 0;
        for (int bw = -1; bw <= kBandwidthCount; ++bw)
            for (Reader r : {Reader::Forward, Reader::Reverse, Reader::Full, Reader::Raw}) {
                const bool two = r == Reader::Full || r == Reader::Raw;
                std::string rec = Words(++seed);
                if (two) rec += Words(++seed);
                driver.Queue(rec);
                Read(r, bw, 0);
            }
    }
    const std::uint64_t got = Result();
    EXPECT_EQ(got, 0xc99ef2083f69ac2cULL) << "0x" << std::hex << got;
}

TEST_F(RecordedReadTest, RecordsCutShortAndLate) {
    for (LinkFlavour flavour : {LinkFlavour::Desktop, LinkFlavour::Server}) {
        Open(flavour);
        // Cut at every byte of a two-direction record; the rest is lost.
        for (std::size_t cut = 0; cut < 64; ++cut) {
            driver.incoming.clear();
            driver.Queue((Words(static_cast<int>(cut)) + Words(99)).substr(0, cut));
            Read(cut % 2 ? Reader::Full : Reader::Raw, 3, 0);
            driver.incoming.clear();
            driver.Queue(Words(static_cast<int>(cut)).substr(0, cut % 32));
            Read(cut % 3 ? Reader::Forward : Reader::Reverse, 3, 0);
        }
        // The rest of a record arrives after a time-out (the recovery).
        for (std::size_t cut : {0u, 4u, 6u, 12u, 28u}) {
            driver.incoming.clear();
            const std::string rec = Words(static_cast<int>(cut) + 7);
            driver.Queue(rec.substr(0, cut));
            driver.lateBytes.push_back(rec.substr(cut));
            Read(Reader::Forward, 5, 0);
        }
        driver.lateBytes.clear();
        // Read errors: an I/O error still delivers, others end the pass.
        driver.incoming.clear();
        driver.readResults = {FtStatus::Ok, FtStatus::IoError, FtStatus::Ok, FtStatus::IoError};
        driver.Queue(Words(41));
        Read(Reader::Reverse, 2, 0);
        driver.incoming.clear();
        driver.readResults = {FtStatus::Ok, FtStatus::Ok, FtStatus::Ok,
                              FtStatus::Ok, FtStatus::Ok, FtStatus::OtherError};
        driver.Queue(Words(42) + Words(43));
        Read(Reader::Forward, 2, 0);
        driver.readResults.clear();
        driver.incoming.clear();
    }
    const std::uint64_t got = Result();
    EXPECT_EQ(got, 0x9a7885a1fa28bba8ULL) << "0x" << std::hex << got;
}

TEST_F(RecordedReadTest, WordsAfterARecovery) {
    Open(LinkFlavour::Desktop);
    // A record silent at a word boundary, the rest after the recovery; and
    // again with a second silence later in the record.
    for (std::size_t cut : {0u, 4u, 8u, 28u}) {
        const std::string rec = Words(static_cast<int>(cut) + 70) + Words(80);
        driver.Queue(rec.substr(0, cut));
        driver.afterPurge = {rec.substr(cut, 12), rec.substr(cut + 12)};
        Read(Reader::Raw, 7, 0);
        driver.Queue(rec.substr(0, cut));
        driver.afterPurge = {rec.substr(cut)};
        Read(Reader::Full, 7, 0);
    }
    // The recovery's yield switches the link to demo mode (so the recovery
    // purges the emulator, not the bridge) as the missing word arrives: the
    // words after it come from the emulator.
    ScriptedDemo demo;
    S().usbLink.demo = &demo;
    for (int i = 0; i < 16; ++i)
        demo.replies.push_back((Words(90) + Words(92)).substr(4 * i, 4));
    host.onDoEvents = [&] {
        S().usbLink.DemoModeOn = true;
        driver.Queue(Words(91).substr(8, 4));
    };
    driver.Queue(Words(91).substr(0, 8));
    Read(Reader::Full, 8, 0);
    d.Value(demo.asked);
    host.onDoEvents = nullptr;
    const std::uint64_t got = Result();
    EXPECT_EQ(got, 0x89a46bba155a485aULL) << "0x" << std::hex << got;
}

TEST_F(RecordedReadTest, RawSampleBlocksAndDemoMode) {
    Open(LinkFlavour::Desktop);
    for (int seed = 0; seed < 4; ++seed) {
        for (int b = 0; b < 8; ++b)
            driver.Queue(RawBlocks(seed * 8 + b));
        Read(seed % 2 ? Reader::Full : Reader::Raw, seed, 1);
    }
    driver.Queue(RawBlocks(50).substr(0, 300));
    Read(Reader::Forward, 4, 1);
    driver.incoming.clear();

    // Demo mode: the emulator's answers as they come, even one longer or
    // shorter than asked.
    ScriptedDemo demo;
    S().usbLink.DemoModeOn = true;
    S().usbLink.demo = &demo;
    const std::string rec = Words(60) + Words(61);
    for (std::size_t i = 0; i < rec.size(); i += 4)
        demo.replies.push_back(rec.substr(i, 4));
    Read(Reader::Full, 6, 0);
    demo.replies = {"abcdef", "ghij", "", "klmn"};
    Read(Reader::Forward, 6, 0);
    demo.replies = {"abcdefghij"};
    for (int i = 1; i < 8; ++i)
        demo.replies.push_back(Words(62).substr(4 * i, 4));
    Read(Reader::Forward, 6, 0);
    for (int i = 0; i < 6; ++i)
        demo.replies.push_back(Words(63).substr(4 * i, i == 5 ? 3 : 4));
    Read(Reader::Reverse, 6, 0);
    d.Value(demo.asked);
    const std::uint64_t got = Result();
    EXPECT_EQ(got, 0x8855182dc6000b2cULL) << "0x" << std::hex << got;
}

} // namespace
} // namespace vesk::test

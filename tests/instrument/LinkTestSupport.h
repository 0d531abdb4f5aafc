#pragma once

#include "core/Clock.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "support/FakeFtDriver.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vesk::test {

inline std::string ByteString(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// A stand-in for the demo emulator: records what the link routes to it.
class StubDemoLink : public DemoLink {
public:
    std::vector<std::string> sent;
    std::vector<std::int32_t> readCounts;
    std::string pending;
    int purges = 0;
    int queueQueries = 0;

    std::string DemoSend(const std::string& command) override {
        sent.push_back(command);
        return command.empty() ? "Error" : "OK";
    }
    std::string DemoRead(std::int32_t count) override {
        readCounts.push_back(count);
        std::string out = pending.substr(0, static_cast<std::size_t>(count));
        pending.erase(0, out.size());
        return out;
    }
    std::int32_t DemoQueueCount() override {
        ++queueQueries;
        return static_cast<std::int32_t>(pending.size());
    }
    std::string DemoPurge() override {
        ++purges;
        pending.clear();
        return "OK";
    }
};

// A session on the scripted bridge, with the link opened as the start-up
// leaves it (desktop flavour unless a test says otherwise).
class LinkFixture : public ::testing::Test {
protected:
    LinkFixture() : driver(clock), session(host, clock) {
        session.usbLink.driver = &driver;
        session.usbLink.demo = &demo;
    }

    void OpenLink(LinkFlavour flavour = LinkFlavour::Desktop) {
        session.usbLink.flavour = flavour;
        ASSERT_EQ(OpenUSB(session, kUsbSeriesDescription), "OK");
        session.usbLink.InstrumentFound = true;
        session.usbLink.UsbOpen = true;
        driver.calls.clear();
    }

    // Time spent since the mark, in ms of the manual clock.
    std::int64_t Since(std::int64_t mark) { return clock.NowMs() - mark; }

    ManualClock clock;
    FakeHost host;
    FakeFtDriver driver;
    StubDemoLink demo;
    Session session;
};

} // namespace vesk::test

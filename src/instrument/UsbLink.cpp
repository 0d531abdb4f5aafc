#include "instrument/UsbLink.h"

#include "core/Bytes.h"
#include "instrument/Commands.h"
#include "instrument/FtDriver.h"
#include "session/Session.h"

#include <algorithm>

namespace vesk {
namespace {

bool IsServer(const Session& s) {
    return s.usbLink.flavour == LinkFlavour::Server;
}

// The desktop routes every exchange to the emulator in demo mode; the
// library has no demo mode.
bool Demo(const Session& s) {
    return !IsServer(s) && s.usbLink.DemoModeOn;
}

// The library touches only a device its client holds open (from the open
// until the close): without one nothing is sent, read or purged, and neither
// the ready check nor the recovery opens one behind the client's back, where
// it would stay open with no close to come.
bool Unheld(const Session& s) {
    return IsServer(s) && !s.usbLink.UsbOpen;
}

bool IsReadyReply(const std::string& reply) {
    return reply == "R" || reply == "S" || reply == "T";
}

// A read that returned a byte or nothing: the bridge's I/O error status is
// taken like success, because it turns up on an otherwise healthy link.
bool ReadStatusGoesOn(FtStatus st) {
    return st == FtStatus::Ok || st == FtStatus::IoError;
}

std::string Open(Session& s, const std::string& name, FtOpenBy how) {
    UsbLinkState& link = s.usbLink;
    FtDriver* drv = link.driver;
    if (drv == nullptr) return "Open Failed";

    FtHandle handle = 0;
    if (drv->OpenEx(name, how, handle) != FtStatus::Ok) {
        // The ready check reopens while the link is still open, and the
        // driver refuses a second open of the same device: closing and
        // cycling the old handle frees it for the second attempt.
        CloseUSB(s);
        CyclePortUSB(s);
        if (drv->OpenEx(name, how, handle) != FtStatus::Ok) return "Open Failed";
    }
    link.USBHandle = handle;
    if (how == FtOpenBy::Description) link.USBDeviceName = name;

    std::string failed;
    if (drv->SetTimeouts(handle, kUsbReadTimeoutMs, kUsbWriteTimeoutMs) != FtStatus::Ok)
        failed = "SetTimeouts Failed";
    else if (drv->SetUSBParameters(handle, kUsbTransferBytes, kUsbTransferBytes) != FtStatus::Ok)
        failed = "Set USB Failed";
    else if (drv->SetLatencyTimer(handle, kUsbLatencyMs) != FtStatus::Ok)
        failed = "Latency Timer Set Failed";
    else if (drv->SetFlowControl(handle, kFtFlowRtsCts, kUsbXon, kUsbXoff) != FtStatus::Ok)
        failed = "Flow Control Set Failed";
    if (failed.empty()) return "OK";

    // A half-configured device is closed again; the next exchange fails its
    // write and the write's recovery reopens it.
    if (drv->Close(handle) != FtStatus::Ok) return "Close Failed";
    return failed;
}

// One write call; a short write counts as failed, since a byte the bridge
// did not take would silently shift the rest of the command.
bool WriteBytes(Session& s, const std::string& bytes) {
    FtDriver* drv = s.usbLink.driver;
    if (drv == nullptr) return false;
    std::uint32_t written = 0;
    const auto count = static_cast<std::uint32_t>(bytes.size());
    if (drv->Write(s.usbLink.USBHandle, bytes.data(), count, written) != FtStatus::Ok) return false;
    return written == count;
}

// Desktop read pass into out (room for count bytes): one byte per driver
// call; the first time-out or error ends the pass. Answers the bytes read.
[[gnu::always_inline]] inline std::int32_t ReadPassBytewise(Session& s, char* out,
                                                            std::int32_t count) {
    FtDriver* const drv = s.usbLink.driver;
    if (drv == nullptr) return 0;
    const FtHandle handle = s.usbLink.USBHandle;
    std::int32_t n = 0;
    while (n < count) {
        std::uint32_t got = 0;
        const FtStatus st = drv->Read(handle, out + n, 1, got);
        if (!ReadStatusGoesOn(st) || got != 1) break;
        ++n;
    }
    return n;
}

// Library read pass into out: asks for everything still missing at once (at
// most a receive buffer's worth per call), and goes on while calls return
// bytes.
std::int32_t ReadPassBulk(Session& s, char* out, std::int32_t count) {
    FtDriver* const drv = s.usbLink.driver;
    if (drv == nullptr) return 0;
    std::int32_t n = 0;
    while (n < count) {
        const auto want = std::min<std::uint32_t>(static_cast<std::uint32_t>(count - n),
                                                  kServerReceiveBufferBytes);
        std::uint32_t got = 0;
        const FtStatus st = drv->Read(s.usbLink.USBHandle, out + n, want, got);
        got = std::min(got, want);
        n += static_cast<std::int32_t>(got);
        if (!ReadStatusGoesOn(st) || got == 0) break;
    }
    return n;
}

std::int32_t ReadPass(Session& s, char* out, std::int32_t count) {
    return IsServer(s) ? ReadPassBulk(s, out, count) : ReadPassBytewise(s, out, count);
}

// A read from the driver, count > 0.
std::int32_t ReadFromDriver(Session& s, char* out, std::int32_t count) {
    const std::int32_t n = ReadPass(s, out, count);
    if (n > 0) return n;
    // A pass ends at its first time-out, so a silent instrument costs one
    // time-out here, the recovery, and one more time-out.
    RecoverUSB(s);
    return ReadPass(s, out, count);
}

} // namespace

bool LinkConnected(const Session& session) {
    return IsServer(session) ? session.usbLink.UsbOpen : session.usbLink.InstrumentFound;
}

std::string OpenUSB(Session& session, const std::string& description) {
    return Open(session, description, FtOpenBy::Description);
}

std::string OpenBySerialUSB(Session& session, const std::string& serial) {
    return Open(session, serial, FtOpenBy::SerialNumber);
}

std::string CloseUSB(Session& session) {
    FtDriver* drv = session.usbLink.driver;
    if (drv == nullptr || drv->Close(session.usbLink.USBHandle) != FtStatus::Ok)
        return "Close Failed";
    return "OK";
}

std::string CyclePortUSB(Session& session) {
    FtDriver* drv = session.usbLink.driver;
    if (drv == nullptr || drv->CyclePort(session.usbLink.USBHandle) != FtStatus::Ok) return "Error";
    return "OK";
}

std::string SendUSB(Session& session, const Command& sent) {
    const std::string& command = sent.Bytes();
    if (Unheld(session)) return "Error";
    if (Demo(session))
        return session.usbLink.demo ? session.usbLink.demo->DemoSend(command) : "Error";

    if (IsServer(session)) {
        if (WriteBytes(session, command)) return "OK";
        RecoverUSB(session);
        return WriteBytes(session, command) ? "OK" : "Error";
    }
    for (char c : command) {
        const std::string byte(1, c);
        if (WriteBytes(session, byte)) continue;
        RecoverUSB(session);
        if (!WriteBytes(session, byte)) return "Error";
    }
    return "OK";
}

std::string ReadUSB(Session& session, std::int32_t count) {
    if (Demo(session))
        return session.usbLink.demo ? session.usbLink.demo->DemoRead(count) : std::string{};
    // Nothing asked, nothing to wait for: an empty answer here is no sign of
    // a dead link.
    if (count <= 0 || Unheld(session)) return {};
    std::string out(static_cast<std::size_t>(count), '\0');
    out.resize(static_cast<std::size_t>(ReadFromDriver(session, out.data(), count)));
    return out;
}

std::int32_t ReadUSBInto(Session& session, char* buffer, std::int32_t count) {
    if (Demo(session)) {
        const std::string reply = ReadUSB(session, count);
        const auto n = static_cast<std::int32_t>(
            std::min<std::size_t>(reply.size(), static_cast<std::size_t>(std::max(count, 0))));
        std::copy_n(reply.data(), n, buffer);
        return n;
    }
    if (count <= 0 || Unheld(session)) return 0;
    return ReadFromDriver(session, buffer, count);
}

std::int32_t ReadUSBWords(Session& session, char* buffer, std::int32_t words,
                          std::int32_t wordBytes) {
    std::int32_t w = 0;
    // The usual case, the desktop's link to the instrument: each word's pass
    // runs here, in one loop, until a word meets silence.
    if (!Demo(session) && !IsServer(session) && wordBytes > 0) {
        for (; w < words; ++w) {
            char* const word = buffer + static_cast<std::ptrdiff_t>(w) * wordBytes;
            std::int32_t n = ReadPassBytewise(session, word, wordBytes);
            if (n == 0) {
                // As ReadUSB: the recovery and one more pass. The recovery
                // yields to the window system, so the words after it go the
                // whole way, each checking the link afresh.
                RecoverUSB(session);
                n = ReadPass(session, word, wordBytes);
                if (n < wordBytes) return w;
                ++w;
                break;
            }
            if (n < wordBytes) return w;
        }
    }
    for (; w < words; ++w)
        if (ReadUSBInto(session, buffer + static_cast<std::ptrdiff_t>(w) * wordBytes, wordBytes) <
            wordBytes)
            return w;
    return words;
}

std::int32_t USBQueueCount(Session& session) {
    if (Demo(session)) return session.usbLink.demo ? session.usbLink.demo->DemoQueueCount() : 0;
    FtDriver* drv = session.usbLink.driver;
    if (drv == nullptr || Unheld(session)) return 0;
    std::uint32_t count = 0;
    if (drv->GetQueueStatus(session.usbLink.USBHandle, count) != FtStatus::Ok) return 0;
    return static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX));
}

std::string PurgeUSB(Session& session) {
    if (Demo(session)) return session.usbLink.demo ? session.usbLink.demo->DemoPurge() : "Error";
    FtDriver* drv = session.usbLink.driver;
    if (drv == nullptr || Unheld(session)) return "Error";
    if (drv->Purge(session.usbLink.USBHandle, kFtPurgeRx) != FtStatus::Ok) return "Error";
    if (drv->Purge(session.usbLink.USBHandle, kFtPurgeTx) != FtStatus::Ok) return "Error";
    return "OK";
}

std::string CheckInstrument(Session& session) {
    UsbLinkState& link = session.usbLink;
    link.NoResponse = false;
    if (Demo(session)) return {};
    if (Unheld(session)) {
        link.NoResponse = true;
        return "E";
    }

    SendUSB(session, CmdReady());
    std::string reply = ReadUSB(session, 1);
    if (IsReadyReply(reply)) return reply;

    if (OpenUSB(session, kUsbModelDescription) == "OK") {
        // The instrument needs a moment after a reopen before it answers.
        Delay(session.clock, 500);
        PurgeUSB(session);
        SendUSB(session, CmdReady());
        reply = ReadUSB(session, 1);
        if (IsReadyReply(reply)) return reply;
    }
    link.NoResponse = true;
    return "E";
}

void RecoverUSB(Session& session) {
    UsbLinkState& link = session.usbLink;
    if (Unheld(session)) return;
    CyclePortUSB(session);
    Delay(session.clock, 100);
    CloseUSB(session);
    // Time for the device to re-enumerate after the cycle.
    Delay(session.clock, 2000);
    session.host.DoEvents();

    if (OpenUSB(session, link.USBDeviceName) != "OK") {
        if (!IsServer(session))
            session.host.MsgBox(kUsbReplugMessage, {}, MsgButtons::OK, MsgIcon::None);
        OpenUSB(session, link.USBDeviceName);
        Delay(session.clock, IsServer(session) ? 400 : 200);
    }
    PurgeUSB(session);
}

bool WaitAck(Session& session) {
    if (!LinkConnected(session)) return false;
    if (Demo(session)) return true;
    return ReadUSB(session, 1) == "*";
}

} // namespace vesk

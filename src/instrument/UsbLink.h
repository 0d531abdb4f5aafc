#pragma once

#include "instrument/FtDriver.h"

#include <cstdint>
#include <string>

namespace vesk {

struct Session;
class Command;

// Which deliverable's link this is. The automation library writes a command
// in one call, reads in bulk, recovers without a message box, waits 400 ms
// instead of 200 ms after its last reopen, guards on UsbOpen instead of
// InstrumentFound, answers the ready letter from the ready check, has no
// demo mode, and while UsbOpen is false sends, reads and purges nothing and
// reopens nothing (only an explicit OpenUSB opens). Everything else is shared.
enum class LinkFlavour { Desktop, Server };

// The USB descriptions the instrument answers to: the family name used at
// start-up, and the model name the ready check reopens with.
inline constexpr const char* kUsbSeriesDescription = "VeskVNA Series Analyzer";
inline constexpr const char* kUsbModelDescription = "VeskVNA Q6";

// Driver settings applied at every open. The 4 s read time-out is the time
// one byte may take to arrive: the link's silence detector.
inline constexpr std::uint32_t kUsbReadTimeoutMs = 4000;
inline constexpr std::uint32_t kUsbWriteTimeoutMs = 4000;
inline constexpr std::uint32_t kUsbTransferBytes = 512;
inline constexpr std::uint8_t kUsbLatencyMs = 1;
inline constexpr std::uint8_t kUsbXon = 17;
inline constexpr std::uint8_t kUsbXoff = 19;

// The automation library's bulk reads land in a buffer of this size; a longer
// read is gathered over several driver calls. It holds any single reply the
// library asks for (the longest is a 128-byte raw sample block).
inline constexpr std::uint32_t kServerReceiveBufferBytes = 4096;

// The message the desktop shows when a recovery could not reopen the link.
inline constexpr const char* kUsbReplugMessage =
    "USB error. Unplug and replug the USB connector to continue";

// State of the instrument link, one per session. The driver and the demo
// emulator are owned by the composition root (or the test); the link only
// points at them. A null driver (no USB library) makes every operation fail
// softly: opens answer "Open Failed", reads come back empty.
struct UsbLinkState {
    LinkFlavour flavour = LinkFlavour::Desktop;
    FtDriver* driver = nullptr;
    DemoLink* demo = nullptr;

    FtHandle USBHandle = 0;
    // The description of the last successful open by description; the
    // recovery reopens with it.
    std::string USBDeviceName;
    // Set by the last ready check that got no ready reply (and by callers
    // whose reply did not come).
    bool NoResponse = false;
    // Desktop: the link was opened at start-up, or demo mode was chosen.
    bool InstrumentFound = false;
    // Desktop: every exchange goes to the demo emulator instead of the driver.
    bool DemoModeOn = false;
    // Automation library: the client's open succeeded and no close followed.
    bool UsbOpen = false;
};

// Opens the device by USB description and configures it. Answers "OK",
// "Open Failed", "SetTimeouts Failed", "Set USB Failed", "Latency Timer Set
// Failed", "Flow Control Set Failed" or "Close Failed".
std::string OpenUSB(Session& session, const std::string& description);
// The same by USB serial number; records no description.
std::string OpenBySerialUSB(Session& session, const std::string& serial);
// "OK" or "Close Failed".
std::string CloseUSB(Session& session);
// Re-enumerates the device. "OK" or "Error".
std::string CyclePortUSB(Session& session);

// Sends the command, one byte per write (desktop) or in one write (library).
// A failed write (an error status, or fewer bytes moved than asked) runs the
// recovery and is tried once more; a second failure answers "Error" and
// leaves the rest unsent.
std::string SendUSB(Session& session, const Command& command);
// Reads up to count bytes; fewer when the instrument falls silent. A read
// that gathers nothing at all runs the recovery and tries once more.
std::string ReadUSB(Session& session, std::int32_t count);
// ReadUSB into the caller's buffer, which has room for count bytes: the same
// driver calls, recovery and demo answers, without a string per read (the
// point readers take sixteen words a point). Answers the number of bytes
// that came; a longer demo answer is cut to count.
std::int32_t ReadUSBInto(Session& session, char* buffer, std::int32_t count);
// Reads words one after another into buffer (room for words x wordBytes),
// each as ReadUSBInto reads it, and stops at the first word that came short.
// Answers the number of whole words read.
std::int32_t ReadUSBWords(Session& session, char* buffer, std::int32_t words,
                          std::int32_t wordBytes);
// Bytes waiting in the receive queue; 0 when the driver cannot say.
std::int32_t USBQueueCount(Session& session);
// Empties receive, then transmit. "OK" or "Error".
std::string PurgeUSB(Session& session);

// The ready check: "Q" must be answered "R", "S" or "T", else the link is
// reopened by model name and asked once more. Clears NoResponse on entry and
// sets it on failure. Answers the ready letter, "E" on failure, "" in demo
// mode (desktop callers test NoResponse, library callers test for "E").
std::string CheckInstrument(Session& session);
// Cycles the port, reopens by the recorded description and purges.
void RecoverUSB(Session& session);
// True when the link is up (InstrumentFound, or UsbOpen in the library) and
// either demo mode is on or the next byte read is "*".
bool WaitAck(Session& session);

// Whether commands may be sent at all: InstrumentFound on the desktop,
// UsbOpen in the library.
bool LinkConnected(const Session& session);

} // namespace vesk

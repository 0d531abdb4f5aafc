#pragma once

#include "instrument/DemoState.h"
#include "instrument/FtDriver.h"

#include <cstdint>
#include <string>

namespace vesk {

struct Session;

// The recorded data in the Demo folder: text files of decimal numbers 0 to
// 255, one reply byte each, separated by commas or line ends.
inline constexpr const char* kDemoEepromFile = "eeprom_read1.dat"; // replies to "P", in order
inline constexpr const char* kDemoVersionFile = "ver_read1.dat";   // the 3-byte "V" reply
// The two-port sweep replies of one demonstration at one IF bandwidth, e.g.
// "Demo_dat2_140k.dat"; "" when the set (1 to 4) or the bandwidth index (0 to
// 10) is out of range.
std::string DemoSweepFileName(std::int32_t demoSet, std::int32_t bandwidthIndex);

// What the user sees when a data file is missing or damaged; the program
// then ends.
std::string DemoFailMessage(const std::string& demoPath);

// The Demo folder next to the running program, ending with "/".
std::string DefaultDemoPath();

// Forgets any pending reply, closes the data files and fills in the Demo
// folder when none was given. Run once the demonstration has been chosen.
void DemoInit(Session& session);
// Forgets any pending reply and closes the sweep file, so the next sweep
// plays the (new) demonstration from its beginning.
void DemoReset(Session& session);

// Takes a command: "P" (EEPROM read: as many numbers as its count byte asks
// for, from the EEPROM image), "V" (the version file), "A" (one two-port
// sweep of NumPoints x 64 numbers from the sweep file of DemoSet and
// BandwidthIndex) and "O" (the abort reply "XX") are answered; anything
// else is swallowed and leaves no reply. "OK", or "Error" for an empty
// command (which leaves the pending reply alone) or when the data could not
// be read. A missing or damaged file shows DemoFailMessage, asks the host to
// end the program and answers nothing from then on.
std::string DemoSend(Session& session, const std::string& command);
// Up to count bytes of the pending reply (fewer when less is pending).
std::string DemoRead(Session& session, std::int32_t count);
// Reply bytes not yet read.
std::int32_t DemoQueueCount(Session& session);
// Drops the pending reply. "OK".
std::string DemoPurge(Session& session);

// The emulator as the link sees it in demo mode.
class DemoEmulator final : public DemoLink {
public:
    explicit DemoEmulator(Session& session) : session_(session) {}
    std::string DemoSend(const std::string& command) override;
    std::string DemoRead(std::int32_t count) override;
    std::int32_t DemoQueueCount() override;
    std::string DemoPurge() override;

private:
    Session& session_;
};

// The "Select Demo" window's procedures.
// Loading: the second demonstration is the choice until the user clicks, and
// the window takes the colour scheme.
void DemoSelectLoad(Session& session);
// Checks option n (1 to 4) and clears the others.
void DemoSelectSetOption(DemoSelectState& state, int n);
// The button: the checked option becomes DemoChoice element 0, and the
// window hides.
void DemoSelectCommand1Click(Session& session);

} // namespace vesk

#pragma once

// The start-up of the desktop program (the main window's Load), and the
// instrument identity and initialisation it shares with the automation
// library.

#include "app/AppFlavour.h"

#include <cstdint>
#include <string>

namespace vesk {

struct Session;
class AppServices;

enum class StartUpResult {
    Started,    // the last state is in force
    NoIdentity, // "Instrument Failed to Respond": runs on without the saved state
    Ended,      // the user chose Abort, or the start-up failed: the program ends
};

// The whole start-up, in order: defaults, folders, the instrument or demo
// mode, initialisation, identity, the system log and the saved state. A
// restart runs it again without scaling the window.
StartUpResult Form_Load(Session& session, AppServices& services);

// Stores the screen factors and the window's geometry factors (floored at 1).
void ScaleFormToScreen(Session& session, AppServices& services);

void InitialiseInstrument(Session& session, AppServices& services,
                          AppFlavour flavour = AppFlavour::Desktop);
// Reads the 15 identity blocks and the version into serial (and, on the
// desktop, SerialText and in demo mode the hardware window's text).
void ReadHardwareId(Session& session, AppServices& services, std::int32_t& serial,
                    AppFlavour flavour = AppFlavour::Desktop);
void ReadFirmwareVersion(Session& session, AppServices& services, std::string& version);

// The serial number in an identity block: the value of the leading digits
// of characters 6 to 10 (0 when there are none).
std::int32_t SerialFromBlock(const std::string& block2);

inline constexpr const char* kUsbSearchDescription = "VeskVNA Series Analyzer";

} // namespace vesk

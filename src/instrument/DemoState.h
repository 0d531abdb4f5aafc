#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

namespace vesk {

// The demo emulator's state: which demonstration plays, the reply waiting to
// be read, and the recorded-data files it keeps open between commands. Demo
// mode itself is UsbLinkState::DemoModeOn.
struct DemoState {
    // The demonstration in use, 1 to 4: picks the sweep files and the
    // DefCal1.cal to DefCal4.cal calibration.
    std::int16_t DemoSet = 2;
    // Element 0: the demonstration picked in the DemoSelect window.
    std::array<std::int16_t, 2> DemoChoice{};
    // The folder of the recorded data, ending with "/". Empty means the Demo
    // folder next to the running program (DemoInit fills it in).
    std::string DemoPath;

    // The pending reply, as long as the reply (a 10,001-point two-port sweep
    // is 640,064 bytes).
    std::string DemoBuffer;
    std::int32_t DemoByteCount = 0; // bytes in the reply; 0 = none pending
    std::int32_t DemoReadPos = 0;   // 1-based position of the next byte; 0 = none

    // The EEPROM image and the sweep data stay open across commands and start
    // again from their beginning once their end has been reached.
    bool DemoEepromFileOpen = false;
    bool DemoSweepFileOpen = false;
    std::ifstream EepromFile;
    std::ifstream SweepFile;
    // Set once a data file turned out missing or damaged: the user has been
    // told, the program is ending, and nothing more is answered.
    bool DemoFailed = false;
};

// The "Select Demo" window as a record: the values of its controls. The
// start-up shows it modally and takes DemoChoice element 0 afterwards.
struct DemoSelectState {
    std::string Caption = "Select Demo";
    std::string Frame1Caption = "Available demonstrations";
    bool Frame1Bold = true;
    // Option1 to Option4 are elements 1 to 4 (element 0 unused).
    std::array<std::string, 5> OptionCaption{"", " 1: Attenuator", "2: Bandpass filter",
                                             "3: Lowpass filter",
                                             "4: Stepped impedance line  (time domain)"};
    std::array<bool, 5> OptionValue{false, false, true, false, false};
    std::string Command1Caption = "Select value and click";
    // Back colours (the colour scheme's 32-bit encoding): window, frame,
    // options 1 to 4, button. 0x8000000F is the system button face.
    std::int32_t BackColor = static_cast<std::int32_t>(0x8000000Fu);
    std::int32_t Frame1BackColor = static_cast<std::int32_t>(0x8000000Fu);
    std::array<std::int32_t, 5> OptionBackColor{
        0, static_cast<std::int32_t>(0x8000000Fu), static_cast<std::int32_t>(0x8000000Fu),
        static_cast<std::int32_t>(0x8000000Fu), static_cast<std::int32_t>(0x8000000Fu)};
    std::int32_t Command1BackColor = static_cast<std::int32_t>(0x8000000Fu);
};

} // namespace vesk

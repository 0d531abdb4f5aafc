#pragma once

#include "siggen/SigGenUtilityState.h"

#include <cstdint>
#include <string>

namespace vesk {

// "FreqGen" (Signal Generator): the values of its controls.
struct FreqGenState {
    std::string Text1 = "1000.0000"; // frequency, MHz
    std::string Text2 = "0.0";       // level, dBm (+6 to -20)
    // Shows the output's state: "OFF" until an Apply has switched it on.
    std::string Command3Caption = "OFF";
    // 1 while the output is on, 0 before the first Apply and after the
    // on/off button switched it off.
    std::int16_t OutputOn = 0;
};

// "EepromBk" (EEPROM Back Up).
struct EepromBkState {
    std::int32_t ProgressBar1 = 0; // per cent
    std::string FileName;          // the file chosen last
    bool Reading = false;          // the EEPROM is being read
    bool AbortRequested = false;   // "Close / Abort" was pressed while reading
};

// "EepromRest" (Restore EEPROM).
struct EepromRestState {
    std::int32_t ProgressBar1 = 0; // per cent
    std::string FileName;          // the file chosen last; kept when the dialog is cancelled
    bool Writing = false;          // blocks are being written to the instrument
};

// "DiagnosticsTests" (Hardware Diagnostics): the result rows, progress and
// options.
struct DiagnosticsTestsState {
    std::string Text1 = " -";      // Synthesiser Range
    std::string Text3 = " -";      // Test Signal Levels
    std::string Text4 = " -";      // Receiver Levels
    std::string Text5 = " -";      // Receiver Crosstalk
    std::string Text6 = " -";      // Receiver DC Offset (automation library's copy)
    std::int32_t ProgressBar1 = 0; // per cent
    // A run is under way; the window's buttons do nothing meanwhile (the run
    // yields to the window system after each test-level step).
    bool Running = false;
    // The last run completed and wrote its log lines.
    bool Completed = false;
    bool Option1 = true;  // "Miscellaneous corrections" ON
    bool Option3 = false; // "Return to start after sweep" Yes (Option4 No)
};

// The signal generator and service windows of one session.
struct SigGenState {
    FreqGenState FreqGen;
    EepromBkState EepromBk;
    EepromRestState EepromRest;
    DiagnosticsTestsState DiagnosticsTests;
    FreqGen2State FreqGen2; // the signal generator utility
};

} // namespace vesk

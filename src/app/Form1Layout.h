#pragma once

// The main window's design: its controls' names, captions, tool tips and
// positions (in twips, 15 to a pixel at 96 dpi), the status bar's panels and
// the menus. The window view builds itself from these; the procedures and
// their tests use the same names.

#include "core/Host.h"

#include <array>

namespace vesk {

inline constexpr int kTwipsPerPixel = 15;

inline constexpr int kForm1Width = 14910, kForm1Height = 10350;
inline constexpr int kStatusBarHeight = 390;

// Status panels 1 to 9 as designed: Panel1 is kStatusPanels[0]. `widest`
// is the longest text the program writes in the panel: the main window is
// made wide enough for every panel to hold it in the desktop's font, where
// the screen has room. Each panel is as wide as the text it shows; where
// the bar cannot hold them all, panels are cut in the order of `cut` (1
// first), each down to the width that shows `least` before the next gives
// anything: the link, then the serial number, down to their frames (their
// tool tips tell them; the serial number keeps what room the link leaves,
// so that it shows as much of itself as the bar can), before the level and the
// sweep's state, and the points, bandwidth, averages, step and calibration
// state, which a user reads at a glance, last.
struct PanelDesign {
    const char* text;
    const char* toolTip;
    const char* widest;
    int cut;
    const char* least;
};
inline constexpr auto kStatusPanels = std::to_array<PanelDesign>({
    {"0000", "Instrument S/N:", "AB123/01234", 2, ""},
    {"USB, 500 Kb/s", "USB port, data rate", "No Instrument!", 1, ""},
    {"UNCAL", "Cal Status", "12 Term Cal (U/T)?", 9, "000"},
    {"P1 Level: 0dBm", "Test Signal Level", "P1 Level: -10.0dBm", 3, "000"},
    {"Sweep Off", "Sweep Status", "Computing TD", 4, "000"},
    {"29.9700 MHz", "Frequency sweep step size", "5999.7000 MHz", 5, "000"},
    {"Pts: 201", "Number of sweep points", "Pts: 10001", 8, "000"},
    {"BW: 10kHz", "Receiver bandwidth", "BW: 140kHz", 7, "000"},
    {"Aver: 1", "Number of averages in use", "Averages: 255", 6, "000"},
});
static_assert(kStatusPanels.size() == kStatusPanelCount);
static_assert(
    [] {
        std::array<bool, kStatusPanelCount + 1> seen{};
        for (const PanelDesign& p : kStatusPanels) {
            if (p.cut < 1 || p.cut > kStatusPanelCount || seen[std::size_t(p.cut)]) return false;
            seen[std::size_t(p.cut)] = true;
        }
        return true;
    }(),
    "each panel has its own place in the order of cutting");

// A control placed by the window's scaling: its container (nullptr: the
// window), design size, whether the size scales, and position.
struct ControlDesign {
    const char* name;
    const char* kind; // "frame", "button", "label", "picture"
    const char* caption;
    const char* container;
    int width, height;
    bool scaled;
    int left, top;
    const char* toolTip;
};

inline constexpr std::array<ControlDesign, 26> kForm1Controls{{
    {"Measurement", "frame", "Measurement", nullptr, 2535, 1215, true, 360, 8280, nullptr},
    {"StartMeasurement", "button", "START", "Measurement", 975, 615, true, 240, 480, nullptr},
    {"StopMeasurement", "button", "STOP", "Measurement", 1095, 615, true, 1320, 480, nullptr},
    {"DisplaySetFrame", "frame", "", nullptr, 5535, 735, true, 3000, 8280, nullptr},
    {"DisplayLabel", "label", "Display", "DisplaySetFrame", 855, 255, false, 120, 240, nullptr},
    {"TriggerSetFrame", "frame", "", nullptr, 5535, 735, true, 3000, 9120, nullptr},
    {"DataButton", "button", "Data", "DisplaySetFrame", 615, 375, true, 720, 240, nullptr},
    {"AutoTrigButon", "button", "Auto", "TriggerSetFrame", 615, 375, true, 720, 240, nullptr},
    {"DataMemButton", "button", "Data + Memory", "DisplaySetFrame", 975, 375, true, 1440, 240,
     nullptr},
    {"PosExtTrigButton", "button", "+Ext", "TriggerSetFrame", 975, 375, true, 1440, 240, nullptr},
    {"MemMathButton", "button", "Mem Math", "DisplaySetFrame", 1095, 375, true, 2520, 240, nullptr},
    {"NegExtTrigButton", "button", "-Ext", "TriggerSetFrame", 1095, 375, true, 2520, 240, nullptr},
    {"AverButton", "button", "Average", "DisplaySetFrame", 855, 375, true, 3720, 240, nullptr},
    {"ManTriggerButton", "button", "Manual", "TriggerSetFrame", 735, 375, true, 3720, 240, nullptr},
    {"SmoothButton", "button", "Smooth", "DisplaySetFrame", 735, 375, true, 4680, 240, nullptr},
    {"TrigButton", "button", "Trigger", "TriggerSetFrame", 735, 375, true, 4680, 240, nullptr},
    {"TriggerLabel", "label", "Trigger", "TriggerSetFrame", 975, 255, true, 120, 240, nullptr},
    {"SetParameters", "frame", "", nullptr, 5655, 1575, true, 8640, 8280, nullptr},
    {"SetDisplay", "button", "Display", nullptr, 1455, 495, true, 8760, 8520,
     "Click to set display parameters"},
    {"SetEnhancement", "button", "Enhance", nullptr, 1455, 495, true, 8760, 9120,
     "Click to set measurement enhancement paramaters"},
    {"SetCal", "button", "Sweep and Calibration", nullptr, 2295, 495, true, 10440, 8520,
     "Click to set calibration parameters"},
    {"SetMemory", "button", "Memory", nullptr, 855, 495, true, 10440, 9120,
     "Click to set memory options"},
    {"SetDomain", "button", "Time Domain", "SetParameters", 1215, 495, true, 2880, 840,
     "Click to set time domain parameters"},
    {"Cursors", "button", "Markers", "SetParameters", 1215, 495, true, 4320, 240,
     "Click to set markers"},
    {"LimiLines", "button", "Limit", "SetParameters", 1215, 495, true, 4320, 840,
     "Click to set limit lines"},
    {"PicGraph", "picture", "", nullptr, 14055, 7935, true, 360, 240, nullptr},
}};

// The separator line Line1 from (4440, 480) to (4680, 480), on the window.
inline constexpr int kLine1X1 = 4440, kLine1X2 = 4680, kLine1Y = 480;

// The menus and their items: control name, caption and the letter of the
// caption that Alt (on the menu bar) or the letter alone (in an open menu)
// chooses it by, its first occurrence in the caption underlined. No two
// entries of one menu, or of the menu bar, share a letter.
struct MenuDesign {
    const char* name;
    const char* caption;
    char mnemonic;
};
inline constexpr std::array<MenuDesign, 4> kMenus{{
    {"Files", "File", 'F'},
    {"ToolItems", "Tools", 'T'},
    {"Utilities", "Utilities", 'U'},
    {"UserHelp", "Help", 'H'},
}};
struct MenuItemDesign {
    const char* menu;
    const char* name;
    const char* caption;
    char mnemonic;
};
// The items that run a command; the items that open a window are rows of the
// window table (core/WindowTable.cpp), each placed after the item it names.
// MenuItems() (app/Menus.h) gives the menus' items in their order.
inline constexpr auto kMenuCommands = std::to_array<MenuItemDesign>({
    {"Files", "LoadCal", "Load Cal and Status", 'L'},
    {"Files", "SaveCal", "Save Cal and Status", 'S'},
    {"Files", "SaveStatus", "Save Status", 't'},
    {"Files", "Printgraphics", "Print Graphics", 'P'},
    {"Files", "SaveGraphics", "Save Graphics", 'G'},
    {"Files", "UserLabel", "Add  Graphics Label", 'A'},
    {"Files", "Exit", "Exit", 'x'},
    {"ToolItems", "ReStart", "Re-Start Program", 'S'},
    {"ToolItems", "ViewLog", "View Log", 'V'},
    {"UserHelp", "UsersGuide", "Users' Guide", 'U'},
    {"UserHelp", "About", "About", 'A'},
});

} // namespace vesk

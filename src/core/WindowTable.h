#pragma once

// Every window of the desktop program, a row each: its name, its caption,
// what opens it (a menu item, with its place and letter, or a main-window
// button), whether it is shown modally, the guard run before it opens, how
// the colour scheme paints it and whether it must fit the small screens.
// The menus, the openers, the colour scheme's order and the tests read the
// rows; the rows sit behind functions (core/WindowTable.cpp), so a new row
// rebuilds that one source and the programs' links, not every reader.
//
// A window's view is made by its subsystem's desktop, the file a row names
// as `madeIn`, and registered from its row (with the host, the colour
// scheme and the services that show it) by RegisterDesktopWindow
// (app/ui/DesktopWindow.h; the graph's windows by RegisterRowWindow,
// graph/ui/SchemePainter.h, and RegisterOnDesktop); a row whose window is
// not registered, or a window registered without a row, is refused by the
// desktop tests naming the row and both files.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Where the table is written, for the messages that name a row.
inline constexpr const char* kWindowTableFile = "core/WindowTable.cpp";

// How a window takes the colour scheme.
enum class SchemeRule {
    // The window, its frames, labels, option buttons and check boxes take the
    // general background; its command buttons the button colour.
    Whole,
    // Only the command buttons other than "Close" take the button colour;
    // the window, its frames and "Close" keep theirs.
    MeasuringButtonsOnly,
    // Only the window and its frames take the background; labels keep theirs.
    WindowAndFrameOnly,
};

// What opens a window from the main window. The program opens the others
// itself (the calibration's steps, the marker adjustment on a right click,
// the start-up's and the message windows).
struct WindowOpener {
    enum class By { Program, MenuItem, Button };
    By by = By::Program;
    const char* menu = nullptr;    // the menu's name (kMenus, app/Form1Layout.h)
    const char* item = nullptr;    // the menu item's or the button's control name
    const char* caption = nullptr; // the menu item's caption
    char mnemonic = 0;             // the caption's letter that chooses the item
    const char* after = nullptr;   // the item it follows in its menu; "" first
};

inline WindowOpener MenuItem(const char* menu, const char* item, const char* caption, char mnemonic,
                             const char* after) {
    return {WindowOpener::By::MenuItem, menu, item, caption, mnemonic, after};
}
// A button of the main window (kForm1Controls, app/Form1Layout.h).
inline WindowOpener Button(const char* name) {
    return {WindowOpener::By::Button, nullptr, name, nullptr, 0, nullptr};
}

// What runs when the window's opener is chosen, before the window shows:
// each guard refuses with its message, captioned by the row's guardCaption.
enum class WindowGuard {
    None,                // opens whatever runs
    ZoConversionOff,     // refused while the system Zo conversion is on
    SweepIdle,           // "Stop Sweep First" unless the sweep is idle
    Idle,                // "Stop Sweep First" unless idle and no loop runs
    IdleWithPlan,        // "Stop Measurement First", then "Set Sweep First"
    NoDemoIdle,          // not in demo mode; then as Idle
    IdleWithS21Cal,      // as Idle, then "No S21 Calibration"
    IdleWithS21CalNamed, // as IdleWithS21Cal, naming an unknown-thru calibration
    FourMemories,        // displays 1 to 4 hold memories of S11, S21, S12, S22
    SetUpButton,         // opens, the button lit
    SetUpButtonTimerOff, // as SetUpButton, the graph's Timer1 stopped first
    AfterSweep,          // opens when idle; otherwise stops the sweep, which opens it
};

// How the colour scheme paints a window, in the table's order.
struct WindowPaint {
    bool painted = true;
    SchemeRule rule = SchemeRule::Whole;
    // Controls (by name or caption) that keep their own colours.
    std::vector<std::string> keep{};
    // Controls (by name) that are not painted by kind but take the general
    // background as a whole: a graph control, a tab control's pages.
    std::vector<std::string> background{};
    // The scheme's name for it where that is not the window's.
    const char* schemeName = nullptr;
};

struct WindowRow {
    const char* name;    // k<Name>: objectName, the host's and the scheme's name
    const char* caption; // its windowTitle
    const char* madeIn;  // the source under src/ that makes its view and registers it
    WindowOpener opener{};
    bool modal = false;
    WindowGuard guard = WindowGuard::None;
    const char* guardCaption = ""; // the caption of the guard's refusals
    WindowPaint paint{};
    bool fitsSmallScreens = true;

    // The name the colour scheme paints it by.
    const char* SchemeName() const { return paint.schemeName ? paint.schemeName : name; }
};

// Every row; the colour scheme paints the painted ones in this order, the
// main window first.
std::span<const WindowRow> WindowRows();
// The row of a window's name; nullptr when it has none.
const WindowRow* FindWindowRow(std::string_view name);
// The row of a window's name, for the code that registers and captions it:
// a window without a row is the program's own mistake, and throws
// std::logic_error naming it and the table.
const WindowRow& RowOfWindow(std::string_view name);
// The caption of a window's row, which its view shows as its title; a
// window without a row throws as RowOfWindow does.
const char* WindowCaption(std::string_view name);
// "the window "Name" (a row of core/WindowTable.cpp)", for the messages
// that refuse a row.
std::string RowText(const WindowRow& row);

} // namespace vesk

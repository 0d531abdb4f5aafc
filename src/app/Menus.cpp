/*
 * Opens the window table's windows from the main window and lays out its menus. OpenWindow runs a
 * row's guard in Guarded, which reads the session's sweep, calibration, demo and display state.
 * The guard either refuses with a message box, prepares the set-up buttons, or for AfterSweep
 * stops the sweep so the loop opens the window later. Only a passing guard leads to ShowModal or
 * ShowModeless. MenuItems merges the rows' menu openers into kMenuCommands and throws logic_error
 * on a row the menus cannot place. The Help items open the user's guide through the desktop or
 * show the About text.
 */
#include "app/Menus.h"

#include "app/AppServices.h"
#include "app/RunControl.h"

#include "core/NumberText.h"
#include "core/SParams.h"
#include "core/WindowTable.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

namespace {

bool Idle(const Session& s) {
    // Idle needs both flags: SweepIdle set and SweepRunning cleared. The SweepIdle guard below
    // checks only the first.
    return s.sweepControl.SweepIdle && !s.sweepControl.SweepRunning;
}

void Refuse(Session& s, const char* text, const char* caption) {
    s.host.MsgBox(text, caption, MsgButtons::OK, MsgIcon::Exclamation);
}

// "1", "1 and 2", "1, 2 and 3".
std::string NumberList(const std::vector<int>& numbers) {
    std::vector<std::string> items;
    for (const int n : numbers)
        items.push_back(std::to_string(n));
    return ListText(items);
}

// What Compare Data misses of its reference, the memories of displays 1 to
// 4 holding S11, S21, S12 and S22 (what a display shows is not looked at):
// "the memories of displays 2 and 3 are empty, display 4's memory holds
// S21", or "" when they hold them.
std::string MemoriesMissing(const Session& s) {
    std::vector<int> empty;
    std::string wrong;
    for (int ch = 1; ch <= 4; ++ch) {
        // Channel is indexed from 1 here. Display ch must hold kSParamNames[ch - 1] in a valid
        // memory.
        const DisplayRecord& d = s.display.Channel[ch];
        if (d.MemValid && d.MemParam == kSParamNames[std::size_t(ch - 1)]) continue;
        // An invalid memory, or one naming no parameter, counts as empty. A valid memory holding
        // another parameter is listed by name instead, each entry led by ", ".
        if (!d.MemValid || d.MemParam.empty())
            empty.push_back(ch);
        else
            wrong += ", display " + std::to_string(ch) + "'s memory holds " + d.MemParam;
    }
    std::string text;
    if (!empty.empty())
        text = empty.size() == 1 ? "the memory of display " + NumberList(empty) + " is empty"
                                 : "the memories of displays " + NumberList(empty) + " are empty";
    // Example: displays 2 and 3 are empty and display 4 holds S21. Then text is "the memories of
    // displays 2 and 3 are empty" and wrong is ", display 4's memory holds S21", and the two are
    // run together. With nothing empty, substr(2) drops the leading ", ".
    return wrong.empty() ? text : text.empty() ? wrong.substr(2) : text + wrong;
}

// An S21 calibration the amplifier tests can use.
bool HasS21Cal(const Session& s) {
    const CalibrationState& c = s.calibration;
    // A 12-term calibration counts only when its thru was not an unknown thru. An S21 or S11+S21
    // calibration counts on its own flag.
    return c.CalS21 || (c.Cal12Term && !c.CalUnknownThru) || c.CalS11S21;
}

// The row's refusal, captioned as the row says.
void Refuse(Session& s, const WindowRow& row, const char* text) {
    Refuse(s, text, row.guardCaption);
}

// Runs the row's guard: true when the window may open now.
bool Guarded(Session& s, const WindowRow& row) {
    // Every refusal shows its message box before answering false. The set-up button guards never
    // refuse; they colour the row's opener button as they pass.
    switch (row.guard) {
    case WindowGuard::None:
        return true;
    case WindowGuard::ZoConversionOff:
        if (!s.zo.ConvertZoOn) return true;
        // Only this guard uses the Information icon; Refuse uses Exclamation.
        s.host.MsgBox("Switch off System Zo Conversion (Enhancement) before loading data.",
                      row.guardCaption, MsgButtons::OK, MsgIcon::Information);
        return false;
    case WindowGuard::SweepIdle:
        if (s.sweepControl.SweepIdle) return true;
        Refuse(s, row, "Stop Sweep First");
        return false;
    case WindowGuard::Idle:
        if (Idle(s)) return true;
        Refuse(s, row, "Stop Sweep First");
        return false;
    case WindowGuard::IdleWithPlan:
        if (!Idle(s)) {
            Refuse(s, row, "Stop Measurement First");
            return false;
        }
        if (s.sweepPlan.SweepLoaded) return true;
        Refuse(s, row, "Set Sweep First");
        return false;
    case WindowGuard::NoDemoIdle:
        // Demo mode is refused before the sweep is looked at, with the message box's default
        // caption and buttons.
        if (s.usbLink.DemoModeOn) {
            s.host.MsgBox("This function is not available in demo mode.");
            return false;
        }
        if (Idle(s)) return true;
        Refuse(s, row, "Stop Sweep First");
        return false;
    case WindowGuard::IdleWithS21Cal:
    case WindowGuard::IdleWithS21CalNamed:
        if (!Idle(s)) {
            Refuse(s, row, "Stop Sweep First");
            return false;
        }
        if (HasS21Cal(s)) return true;
        Refuse(s, row,
               row.guard == WindowGuard::IdleWithS21CalNamed && s.calibration.CalUnknownThru
                   ? "No S21 Calibration (Unknown Thru' cal not supported)"
                   : "No S21 Calibration");
        return false;
    case WindowGuard::FourMemories:
        if (const std::string missing = MemoriesMissing(s); !missing.empty()) {
            s.host.MsgBox("This utility requires display 1 (top left) to be set to S11, "
                          "display 2 (top right) to S21, display 3 to S12 and 4 to S22, each "
                          "with its memory holding that parameter: " +
                          missing +
                          ". Store the reference in them with Memory > Store Data, or load it "
                          "with Load Measurements > Load to memory.");
            return false;
        }
        return true;
    case WindowGuard::SetUpButtonTimerOff:
        // Timer1 is switched off before the window opens.
        s.host.SetTimerEnabled(TimerId::Timer1, false);
        SetButtonColour(s, row.opener.item, true);
        return true;
    case WindowGuard::SetUpButton:
        SetButtonColour(s, row.opener.item, true);
        return true;
    case WindowGuard::AfterSweep:
        if (Idle(s)) {
            SetButtonColour(s, row.opener.item, true);
            return true;
        }
        // Stop the loop as STOP does; it opens the window when it ends.
        s.sweepControl.SweepRunning = false;
        s.form1.TriggerButtonsEnabled = true;
        SetButtonColour(s, "StartMeasurement", false);
        SetButtonColour(s, "StopMeasurement", true);
        SetButtonColour(s, row.opener.item, true);
        // The flag asks the ending loop to open the window. Answering false keeps OpenWindow from
        // opening it now as well.
        s.sweepControl.OpenCalAfterStop = true;
        return false;
    }
    // Reached only for a guard value no case handles; such a row never opens.
    return false;
}

[[noreturn]] void RefuseRow(const WindowRow& row, const std::string& why) {
    // Throws rather than showing a box: a bad row is a fault in the window table, named by its
    // item and RowText.
    throw std::logic_error("The menu item \"" + std::string(row.opener.item) + "\" of " +
                           RowText(row) + " " + why);
}

} // namespace

void OpenWindow(Session& s, AppServices& services, const WindowRow& row) {
    // Guarded may already have shown a refusal or stopped a sweep. When it answers false, nothing
    // more happens here.
    if (!Guarded(s, row)) return;
    if (row.modal)
        services.ShowModal(row.name);
    else
        services.ShowModeless(row.name);
}

std::vector<MenuItemDesign> MenuItems() {
    return MenuItems(WindowRows());
}

std::vector<MenuItemDesign> MenuItems(std::span<const WindowRow> rows) {
    std::vector<MenuItemDesign> items(kMenuCommands.begin(), kMenuCommands.end());
    // menuIndex answers a menu's place in kMenus, or kMenus.size() for an unknown name, so it
    // doubles as the not-found test.
    const auto menuIndex = [](std::string_view menu) {
        for (std::size_t m = 0; m < kMenus.size(); ++m)
            if (menu == kMenus[m].name) return m;
        return kMenus.size();
    };
    std::vector<const WindowRow*> waiting;
    for (const WindowRow& row : rows) {
        if (row.opener.by != WindowOpener::By::MenuItem) continue;
        if (menuIndex(row.opener.menu) == kMenus.size())
            RefuseRow(row, "names the menu \"" + std::string(row.opener.menu) +
                               "\", which kMenus (app/Form1Layout.h) does not hold");
        // Two rows naming the same item to follow in one menu are refused at the second. This
        // includes two rows with an empty after in one menu.
        for (const WindowRow* other : waiting)
            if (std::string_view(other->opener.menu) == row.opener.menu &&
                std::string_view(other->opener.after) == row.opener.after)
                RefuseRow(row, "follows \"" + std::string(row.opener.after) + "\" as " +
                                   RowText(*other) + " does: it names the item before it");
        waiting.push_back(&row);
    }
    // A row can follow another row's item: place them as their items appear.
    while (!waiting.empty()) {
        bool placed = false;
        for (auto it = waiting.begin(); it != waiting.end();) {
            const WindowOpener& o = (*it)->opener;
            const std::size_t menu = menuIndex(o.menu);
            auto at = items.end();
            // An empty after puts the item first in its menu: before the first item of that menu
            // or any later one, or at the end. Utilities has no commands, so such a Utilities row
            // lands just before the first UserHelp item.
            if (*o.after == '\0') {
                at = std::find_if(items.begin(), items.end(), [&](const MenuItemDesign& i) {
                    return menuIndex(i.menu) >= menu;
                });
            } else {
                at = std::find_if(items.begin(), items.end(), [&](const MenuItemDesign& i) {
                    return std::string_view(i.menu) == o.menu &&
                           std::string_view(i.name) == o.after;
                });
                if (at == items.end()) {
                    ++it;
                    continue;
                }
                ++at;
            }
            items.insert(at, MenuItemDesign{o.menu, o.item, o.caption, o.mnemonic});
            it = waiting.erase(it);
            placed = true;
        }
        // A pass that placed nothing means every waiting row follows an item that never appears,
        // through a wrong name or rows that follow each other. The first such row is refused,
        // which also ends the loop.
        if (!placed)
            RefuseRow(*waiting.front(), "follows \"" + std::string(waiting.front()->opener.after) +
                                            "\", which its menu does not hold");
    }
    return items;
}

void UsersGuide_Click(Session& s, AppServices& services) {
    const std::string path = s.paths.ProgramDir + "/UsersManual.pdf";
    try {
        // The desktop opens any path without complaint: a missing guide is
        // told here.
        std::error_code ec;
        // The error_code form keeps is_regular_file from throwing; an error counts as not found.
        // The catch also turns any exception from ShellOpen into a message box.
        if (!std::filesystem::is_regular_file(path, ec))
            throw std::runtime_error("File not found: " + ShownFileName(path));
        services.ShellOpen(path);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), "Users Manual", MsgButtons::OK, MsgIcon::Exclamation);
    }
}

void About_Click(Session& s, AppServices&) {
    // The services argument is not needed here. The handler keeps the same signature as
    // UsersGuide_Click.
    s.host.MsgBox(kAboutText, "VeskVNA 2 Control", MsgButtons::OK, MsgIcon::Information);
}

} // namespace vesk

#pragma once

// The main window's menu items and set-up buttons that open the windows of
// other subsystems, each behind the guard of its row in the window table
// (core/WindowTable.h), and the Help menu's commands.

#include "app/Form1Layout.h"

#include <span>
#include <vector>

namespace vesk {

struct Session;
struct WindowRow;
class AppServices;

// Opens a row's window as its menu item or button does: the row's guard,
// then ShowModal or ShowModeless by the row.
void OpenWindow(Session& session, AppServices& services, const WindowRow& row);

// The menus' items in their order: kMenuCommands, with the menu item of each
// row that has one placed after the item the row names. A row whose menu or
// item to follow is not there, or two rows after one item, are refused
// naming the row.
std::vector<MenuItemDesign> MenuItems();
std::vector<MenuItemDesign> MenuItems(std::span<const WindowRow> rows);

void UsersGuide_Click(Session& session, AppServices& services);
void About_Click(Session& session, AppServices& services);

// The About box's text.
inline constexpr const char* kAboutText =
    "VeskVNA 2 Control\rV2.11 Feb 19\rVeskworks\rLinux desktop edition";

} // namespace vesk

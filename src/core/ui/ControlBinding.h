#pragma once

// How a window's controls reach the program, once for every window: each
// check box, option button, text box and list is bound to the change of its
// state (ticked, chosen, text, entry), not to the gesture that usually makes it (a click,
// a key typed), so that the mouse, the keyboard and an assistive tool's
// actions (a screen reader's or switch tool's "Toggle", text set through the
// accessibility bus, which emit no click and no edit) act alike. What the
// program itself shows in a control (a record's value, through the Show
// functions below) never runs the control's action: a view shows its record
// only through them, or the action runs again at every refresh.

#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QRadioButton;
class QWidget;

namespace vesk {

// `act` runs, with whether the box is now ticked, whenever the box changes
// other than through ShowTicked / ShowCheckState: clicked, Space pressed on
// it, toggled by an assistive tool. It runs while `context` lives.
void OnTicked(QCheckBox* box, QObject* context, std::function<void(bool ticked)> act);

// `act` runs whenever the user chooses the option, by whatever route (a
// click, an arrow key moving on from the chosen option of its group, Space,
// an assistive tool's "Toggle"); choosing the option already chosen changes
// nothing and runs nothing. The option is a radio button to an assistive
// tool, one of the group of options beside it (auto-exclusive).
void OnChosen(QRadioButton* option, QObject* context, std::function<void()> act);

// `act` runs with the box's text whenever it changes other than through
// ShowBoxText: typed, pasted, cut, or set by an assistive tool.
void OnTextChanged(QLineEdit* box, QObject* context, std::function<void(const QString&)> act);

// `act` runs with the entry's index whenever the list's entry changes other
// than through ShowListEntry: picked from the list, stepped to with the keys
// or the wheel. Picking the entry shown changes nothing and runs nothing.
void OnEntryChosen(QComboBox* list, QObject* context, std::function<void(int entry)> act);

// A record's values shown in the controls without running their actions;
// every other listener (the window pattern's fitting of a text box to its
// text, an assistive tool's notice) hears of the change as usual. A text box
// whose text is unchanged keeps its cursor.
void ShowTicked(QCheckBox* box, bool ticked);
void ShowCheckState(QCheckBox* box, int value); // 0 clear, 1 ticked, 2 greyed
void ShowChosen(QRadioButton* option, bool chosen);
void ShowBoxText(QLineEdit* box, const QString& text);
// The list's entry shown; its signals are held meanwhile (a list the user
// may type in tells of its text's change too).
void ShowListEntry(QComboBox* list, int entry);

// Runs `show` as the program's own change of `control`: what the bindings
// above see as nothing the user did (a view that fills a list or a box in
// a way of its own).
void ShowByProgram(QObject* control, const std::function<void()>& show);

// An assistive tool names `control` by `label` (the text beside it that the
// eye reads as its name), not by its frame's caption.
void NameByLabel(QLabel* label, QWidget* control);

// Each list (combo box) under `window` named to an assistive tool by what it
// chooses: its label (a form's row caption, NameByLabel), else its tip, not
// the entry it shows ("Parameter", not "S21"; Qt on Linux names a list by its
// entry), which stays its value. The window pattern does this for every
// window as it is shown (InstallWindowPattern, core/ui/WindowPattern.h).
void NameListsByWhatTheyChoose(QWidget* window);

} // namespace vesk

#pragma once

// What every window of the program does as it is shown, in one place: it
// opens at the size its layout asks for where that fits the available area
// of its screen, and only a larger window is fitted to that area (a window
// whose layout cannot shrink that far scrolls, and one whose frames wrap
// into more rows, FrameFlowLayout, takes the width there is and the height
// its frames need there, scrolling only up and down); what changed inside
// a window before it is shown is laid out first, so that it is placed at
// the size it shows in; a main window's client area,
// between its menu bar and status bar, sits in a scroll area, so that the
// user can make the window smaller than it (what the window itself lets
// give way first, as the main window's graph, shrinks before anything
// scrolls); it is at least as wide as its
// caption needs, where the area has room; it never opens partly off that
// area; a dialog or tool window that does not place itself opens centred
// over the window it belongs to, and a window shown again comes back where
// it was. A window whose size changes while shown is kept inside that area
// (and centred again if it was centred, until a window manager frames it).
// Its lists are named to an assistive tool by what they choose
// (NameListsByWhatTheyChoose, core/ui/ControlBinding.h).

#include <QRect>

#include <optional>

class QLineEdit;
class QWidget;

namespace vesk {

// Marks `box` as holding free text of any length (a label, a comment, a
// path), which scrolls in the box instead of widening it and its window;
// a text the user types scrolls so in any box.
void ScrollFreeText(QLineEdit* box);

// Puts the pattern on every window of the application from now on: the
// main window, the dialogs and the tool windows. Idempotent.
void InstallWindowPattern();

// The area windows are placed in: the available geometry of the window's
// screen, unless a test has set one.
QRect AvailableArea(const QWidget* window);

// For tests of the placement offscreen: windows are placed as if the
// screen's available area were `area`; nullopt goes back to the screen's.
void SetAvailableAreaForTests(std::optional<QRect> area);

// What showing does to `window`: its natural size where that fits the
// available area (a window the program has not sized itself), else its size
// fitted to that area (through a scroll area where its layout needs more),
// widened to its caption's width where narrower, and its frame moved inside
// that area.
void FitWindow(QWidget* window);

// Shows the window on top and paints it before returning, for a caller that
// then keeps the thread busy: it waits (a second at most) until the window
// manager has put the window on the screen.
void ShowPainted(QWidget* window);

// The window's frame (title bar and borders) as its own size plus this;
// until the window manager has framed it, that of the window it belongs to.
QSize FrameExtra(const QWidget* window);

} // namespace vesk

#pragma once

// Captions of push buttons that cannot be pressed. The style greys a
// disabled button's caption for the style's own button colour; on a button
// the program paints (a highlighted trigger or step button) or one that is
// checked, that grey can all but vanish (light grey on light blue). Such a
// caption is drawn instead in the button's own caption colour (or black or
// white, whichever reads on its colour) dimmed towards the button, no
// further than keeps it readable. The keyboard's focus on such a button is
// a ring in a colour that reads on it too, where the style's own mark is a
// thin line in a dark shade of the selection colour.

class QWidget;

namespace vesk {

// Makes the application's style draw disabled checked or painted push
// buttons so, their captions at a contrast of at least 3:1 with the button.
// For a program whose application is its own (the desktop). Idempotent.
void InstallReadableButtonCaptions();

// The same captions for `root` and every widget under it alone, each given
// a style of its own as it is first polished (before it is first shown),
// unless it has one already: a library showing windows in another program's
// application leaves that application's style as its program set it.
void GiveReadableButtonCaptions(QWidget* root);

} // namespace vesk

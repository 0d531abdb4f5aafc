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

namespace vesk {

// Makes the application's style draw disabled checked or painted push
// buttons so, their captions at a contrast of at least 3:1 with the button.
// Idempotent; the window pattern installs it.
void InstallReadableButtonCaptions();

} // namespace vesk

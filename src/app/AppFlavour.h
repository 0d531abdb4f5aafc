#pragma once

namespace vesk {

// Which deliverable runs the shared procedures of the main window: the
// desktop program, or the automation library, which has no main window, no
// display dialogs and writes its files without the display sections.
enum class AppFlavour { Desktop, Server };

} // namespace vesk

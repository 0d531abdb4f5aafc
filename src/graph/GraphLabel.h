#pragma once

// The graph label: a one-line title, optionally with the instrument status
// and the date, drawn across the top of the graph just before it is printed
// or saved. The window "LabelGraphics" ("Add Label") composes it and keeps
// the five most recent titles; its controls are the label's settings.

#include "session/Session.h"

#include <string>

namespace vesk {

// The window's load: clears the options and the title history. Runs once.
void LabelGraphics_Load(Session& s);

// "Add": puts the title typed (or chosen) at the top of the history, once,
// and composes the label from it, the ticked options, the status-bar panels
// 3 to 5 and `today` (the date as the user's locale writes it short).
void LabelGraphics_AddClick(Session& s, const std::string& typed, const std::string& today);

// The label is to be drawn on printed and saved graphs ("Show" ticked).
bool GraphLabelShown(const Session& s);

// Where the label's centre lies, as a fraction of the working rectangle's
// width, by layout and markers box.
double GraphTitleFactor(const std::string& layout, bool markersBox);

// Draws the label at the top of the graph: in the text colour, or (colour
// mode 1) in the background colour.
void PrintGraphTitle(Session& s, int colourMode, const std::string& text);

} // namespace vesk

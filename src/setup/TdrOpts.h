#pragma once

// "TDR_Opts" ("Time Domain Options"): the time axis of a "TD" display, its
// window function and its dc termination. Works on WindowStates::TDR_Opts.

#include <string>

namespace vesk {

struct Session;

// The load (once): T1 -5.000, T2 125.000, order 5, resistance 50.00, then
// "Full" and "Auto"; no window option.
void TdrOptsLoad(Session& session);
// A change of the T1 or T2 box (by anyone) selects "Enter T1, T2".
void TdrTimeText_Change(Session& session, int box, const std::string& text);
// "Apply". Answers false after one of its two refusals.
bool ApplyTdrOpts(Session& session);
// The options show the settings in force, which a calibration or status
// file or a time-domain plan may have set since the last Apply: "Full"
// where the axis is the whole span "Full" gives, else "Enter T1, T2" with
// the axis's ends in the boxes; the window and termination in force, with
// their order and resistance. An Apply with nothing changed then stores what
// is already in force. Run as the window opens.
void ShowTdrOptsInForce(Session& session);
// "Close Window" (Timer1 untouched) and the close box (Timer1 on).
void CloseTdrOpts(Session& session, bool closeBox);

} // namespace vesk

#pragma once

// "NewLimitsSet" ("Limit Lines Set Up"): six limit segments per display
// channel on four tabs, expanded into the limit tables by each tab's Apply;
// "Enable Limits", "Alarm" and "Apply and Close" switch the lines and the
// test. Works on WindowStates::NewLimitsSet.

#include <array>

namespace vesk {

struct Session;

// The Show box (Check1, Check3, Check11, Check28) of channels 1 to 4.
inline constexpr std::array<int, 5> kLimitShowBox{0, 1, 3, 11, 28};
// The first text box of each channel's segments, less one.
inline constexpr std::array<int, 5> kLimitTextBase{0, 0, 32, 64, 96};

// The load (once): no channel has applied segments.
void NewLimitsSetLoad(Session& session);
// A channel tab's "Apply": expands its segments into LimitData. Answers
// false after a refusal (shown as a "Seg n: ..." message).
bool ApplyLimitChannel(Session& session, int channel);
// A Show box set to `value`: clearing it resets the channel's table.
void LimitShow_Click(Session& session, int channel, int value);
// "Apply and Close".
void ApplyAndCloseLimits(Session& session);
// The close box: hidden without applying anything.
void CloseNewLimitsSet(Session& session);
// Records that channel `channel`'s segments are applied on the plan in force.
void MarkSegmentsApplied(Session& session, int channel);
// Whether channel `channel`'s segments are applied on the plan in force; a
// plan change since clears its SegmentsApplied flag.
bool SegmentsAppliedNow(Session& session, int channel);

} // namespace vesk

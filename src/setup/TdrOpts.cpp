#include "setup/TdrOpts.h"

#include "core/NumberText.h"
#include "core/SetupWindowNames.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using enum TdrOptsState::TextBox;
using enum TdrOptsState::WindowButton;
using enum TdrOptsState::RangeButton;
using enum TdrOptsState::TerminationButton;

namespace {

constexpr double kDefaultSpan = 10; // ns, what the transform takes before a plan sets the span

// A plan that has not set the span yet is transformed over the default
// 10 ns, so that is the range the axis can show.
float AxisSpan(const TimeDomainSettings& t) {
    return t.TdSpan > 0 ? static_cast<float>(t.TdSpan) : static_cast<float>(kDefaultSpan);
}

// The keywords the transform takes, by the option that stores them.
struct OptionKeyword {
    int option;
    const char* keyword;
};
constexpr OptionKeyword kWindowKeywords[] = {
    {RectangularOption, "Rect"}, {HanningOption, "RaisedCos"}, {KaiserOption, "KaiserB"}};
constexpr OptionKeyword kTerminationKeywords[] = {{AutoTermOption, "Auto"},
                                                  {OpenTermOption, "Open"},
                                                  {ShortTermOption, "Short"},
                                                  {ResistiveTermOption, "Res"}};

// The option of `keyword`; 0, no option, for a keyword the transform does
// not know, so that Apply leaves it.
template <std::size_t N> int OptionOf(const OptionKeyword (&table)[N], const std::string& keyword) {
    for (const OptionKeyword& k : table)
        if (keyword == k.keyword) return k.option;
    return 0;
}

void StoreAxis(Session& s, double t1, double t2) {
    TimeDomainSettings& t = s.timeDomain;
    t.TdStart = t1;
    t.TdStop = t2;
    const int n = s.sweepPlan.NumPoints;
    t.TdStep = n > 1 ? (t2 - t1) / (n - 1) : 0;
}

void WriteTimes(TdrOptsState& w, double t1, double t2) {
    w.Text[T1Box] = w.OwnText[T1Box] = Format(t1, "##0.000");
    w.Text[T2Box] = w.OwnText[T2Box] = Format(t2, "##0.000");
}

} // namespace

void TdrOptsLoad(Session& s) {
    TdrOptsState& w = s.windows.TDR_Opts;
    if (w.Loaded) return;
    w.Loaded = true;
    w.Text[T1Box] = w.OwnText[T1Box] = Format(-5.0, "#0.000");
    w.Text[T2Box] = w.OwnText[T2Box] = Format(125.0, "##0.000");
    w.Text[KaiserOrderBox] = Format(5, "0");
    w.Text[ResistanceBox] = Format(50.0, "#0.00");
    w.RangeOption = FullRangeOption;
    w.TerminationOption = AutoTermOption;
    w.WindowOption = 0;
}

void TdrTimeText_Change(Session& s, int box, const std::string& text) {
    TdrOptsState& w = s.windows.TDR_Opts;
    if (box != T1Box && box != T2Box) return;
    if (w.Text.at(std::size_t(box)) == text) return;
    w.Text.at(std::size_t(box)) = text;
    w.RangeOption = EnterRangeOption;
}

bool ApplyTdrOpts(Session& s) {
    TdrOptsState& w = s.windows.TDR_Opts;
    TimeDomainSettings& t = s.timeDomain;
    const float span = AxisSpan(t);
    if (w.Text[T1Box] != w.OwnText[T1Box] || w.Text[T2Box] != w.OwnText[T2Box])
        w.RangeOption = EnterRangeOption;
    // -50 ohm has no reflection coefficient ((R - 50) / (R + 50)): refused
    // before anything changes.
    if (w.TerminationOption == ResistiveTermOption &&
        static_cast<float>(Val(w.Text[ResistanceBox])) == -50) {
        s.host.MsgBox("Invalid termination resistance", "TD Options", MsgButtons::OK,
                      MsgIcon::Exclamation);
        return false;
    }

    // The range is taken once per Apply: from the span with "Full", from the
    // boxes with "Enter T1, T2".
    if (w.RangeOption == FullRangeOption) {
        const double t1 = -5;
        const double t2 = static_cast<float>(span - 5);
        WriteTimes(w, t1, t2);
        StoreAxis(s, t1, t2);
    } else if (w.RangeOption == EnterRangeOption) {
        double t1 = Val(w.Text[T1Box]);
        float t2 = static_cast<float>(Val(w.Text[T2Box]));
        if (t1 < -5) t1 = -5;
        if (t2 > span) t2 = span;
        // An empty range (T1 = T2) is refused as a reversed one: its trace
        // would be a flat line that reads as no reflection.
        if (t1 >= t2) {
            s.host.MsgBox("T2 must greater than T1", "TD Options", MsgButtons::OK,
                          MsgIcon::Exclamation);
            return false;
        }
        if (t2 - t1 > span) {
            s.host.MsgBox("Span cannot be >" + GeneralNumber(span) + "ns");
            return false;
        }
        WriteTimes(w, t1, t2);
        StoreAxis(s, t1, t2);
    }

    // A number that is no button's (a damaged state) leaves the setting.
    switch (static_cast<TdrOptsState::TerminationButton>(w.TerminationOption)) {
    case ResistiveTermOption: {
        t.TdTermination = "Res";
        t.TdTermResistance = static_cast<float>(Val(w.Text[ResistanceBox]));
        break;
    }
    case ShortTermOption:
        t.TdTermination = "Short";
        break;
    case OpenTermOption:
        t.TdTermination = "Open";
        break;
    case AutoTermOption:
        t.TdTermination = "Auto";
        break;
    }

    switch (static_cast<TdrOptsState::WindowButton>(w.WindowOption)) {
    case RectangularOption:
        t.TdWindow = "Rect";
        break;
    case HanningOption:
        t.TdWindow = "RaisedCos";
        break;
    case KaiserOption: {
        t.TdWindow = "KaiserB";
        const double order = std::floor(std::fabs(Val(w.Text[KaiserOrderBox])));
        t.KaiserBeta =
            static_cast<std::int16_t>(std::isnan(order) ? 1 : std::clamp(order, 1.0, 10.0));
        w.Text[KaiserOrderBox] = Format(t.KaiserBeta, "##");
        break;
    }
    }

    s.host.RedrawGraphs(true);
    return true;
}

void ShowTdrOptsInForce(Session& s) {
    TdrOptsLoad(s);
    TdrOptsState& w = s.windows.TDR_Opts;
    const TimeDomainSettings& t = s.timeDomain;
    // "Full" stores -5 ns to the span less 5 ns, the stop held in single
    // precision; the boxes show it to a thousandth of a nanosecond.
    const double fullStop = static_cast<float>(AxisSpan(t) - 5);
    if (t.TdStart == -5 && std::fabs(t.TdStop - fullStop) < 0.0005) {
        w.RangeOption = FullRangeOption;
        WriteTimes(w, -5, fullStop);
    } else {
        // Every digit of the ends, so that Apply reads back the axis in force.
        w.RangeOption = EnterRangeOption;
        w.Text[T1Box] = w.OwnText[T1Box] = GeneralNumber(t.TdStart);
        w.Text[T2Box] = w.OwnText[T2Box] = GeneralNumber(t.TdStop);
    }

    w.WindowOption = OptionOf(kWindowKeywords, t.TdWindow);
    if (w.WindowOption == KaiserOption) w.Text[KaiserOrderBox] = Format(t.KaiserBeta, "##");
    w.TerminationOption = OptionOf(kTerminationKeywords, t.TdTermination);
    if (w.TerminationOption == ResistiveTermOption)
        w.Text[ResistanceBox] = GeneralNumber(t.TdTermResistance);
}

void CloseTdrOpts(Session& s, bool closeBox) {
    HideSetUpWindow(s, kTdrOpts, "SetDomain");
    if (closeBox) s.host.SetTimerEnabled(TimerId::Timer1, true);
}

} // namespace vesk

#include "graph/GraphInteraction.h"

#include "core/DisplayChoices.h"
#include "core/NumberText.h"
#include "core/SParams.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/ColourScheme.h"
#include "graph/Graph.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphGeometry.h"
#include "graph/GraphInputState.h"
#include "graph/GraphState.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vesk {

namespace {

// Nearest whole number, halves to even, held to the 16-bit range.
int RoundEven16(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

bool IsChart(const PaneAxis& a) {
    return a.Smith || a.Polar;
}

// Pixels per vertical division of a pane's display. A pane whose axis was
// never drawn (a polar chart has none) has no recorded height, so it is
// taken from the pane itself; a drag then needs real mouse travel per step.
double DivisionHeightOf(const Session& s, int paneNumber) {
    const DisplayRecord& r = s.display.Channel[paneNumber];
    if (r.DivisionHeight >= 1) return r.DivisionHeight;
    const PaneAxis& a = s.graph.PaneAxes[paneNumber - 1];
    const int divisions = std::max<int>(1, s.graph.VertDivisions);
    return std::max(1.0, std::nearbyint((double(a.Bottom) - a.Top) / divisions));
}

// The reference plane of one S-parameter, or false for another text.
bool ParameterPlane(const ReferencePlanes& rp, const std::string& param, double& length,
                    double& delay) {
    const std::optional<SParam> p = SParamOf(param);
    if (!p) return false;
    switch (*p) {
    case SParam::S11:
        length = rp.RefPlaneS11;
        delay = rp.RefDelayS11;
        break;
    case SParam::S21:
        length = rp.RefPlaneS21;
        delay = rp.RefDelayS21;
        break;
    case SParam::S12:
        length = rp.RefPlaneS12;
        delay = rp.RefDelayS12;
        break;
    case SParam::S22:
        length = rp.RefPlaneS22;
        delay = rp.RefDelayS22;
        break;
    }
    return true;
}

// Makes a display the active channel: its markers read out in the markers
// box, and the enhancement dialog shows its parameter's reference plane.
void ActivateChannel(Session& s, int channel) {
    for (int c = 1; c <= 4; ++c)
        s.display.Channel[c].Active = false;
    DisplayRecord& r = s.display.Channel[channel];
    r.Active = true;
    ReferencePlanes& rp = s.refPlanes;
    double length = 0, delay = 0;
    if (ParameterPlane(rp, r.Parameter, length, delay)) {
        EnhanceParaState& e = s.windows.EnhancePara;
        e.ListRefPlaneInput = 1; // "mm"
        e.TimeInput = Format(1000 * length, "###0.000");
        rp.RefPlaneDistance = length;
        rp.RefPlaneDelay = delay;
        // Shown as the physical length in the dielectric.
        e.TimeInput = GeneralNumber(Val(e.TimeInput) / std::sqrt(double(rp.EffDielectric)));
    }
    s.display.ActiveChannel = static_cast<std::int16_t>(channel);
    s.windows.DisplayPara.ActChSel = channel - 1;
    RedrawGraphs(s, true);
}

void DragMarkerTo(Session& s, GraphDialogs& dialogs, int x, int y) {
    GraphInputState& in = s.graphInput;
    const int marker = in.DragMarker - 1;
    int point = NearestPoint(s, x, y, in.MarkerPane - 1, marker);
    const float count = s.graph.TracePointCount;
    if (point > count) point = static_cast<int>(count);
    if (point < 1) point = 1;
    // The same marker number stands at the same point in every pane.
    for (auto& pane : s.graph.Markers)
        pane[marker].Point = static_cast<std::int16_t>(point);
    RefreshTraces(s);
    dialogs.MarkersSetLoad();
    SaveMarkerPoints(s);
}

void DragRefArrow(Session& s, int y) {
    GraphInputState& in = s.graphInput;
    DisplayRecord& r = s.display.Channel[in.RefArrowPane];
    const double h = DivisionHeightOf(s, in.RefArrowPane);
    const int divisions = s.graph.VertDivisions;
    const int down = y - r.RefArrowY;
    const int up = r.RefArrowY - y;
    if (down >= h) {
        if (r.RefPos < divisions - 1) {
            int n = RoundEven16(down / h);
            if (r.RefPos + n >= divisions) n = divisions - 1 - r.RefPos;
            r.RefPos = static_cast<std::int16_t>(r.RefPos + n);
        }
    } else if (up >= h && r.RefPos > 0) {
        const int n = RoundEven16(up / h);
        if (r.RefPos - n >= 0) r.RefPos = static_cast<std::int16_t>(r.RefPos - n);
    } else {
        return;
    }
    // The redraw records where the arrow now stands: the base of the next move.
    RedrawGraphs(s, true);
}

void DragScaleLabel(Session& s, int y) {
    GraphInputState& in = s.graphInput;
    DisplayRecord& r = s.display.Channel[in.ScaleLabelPane];
    const double h = DivisionHeightOf(s, in.ScaleLabelPane);
    const float tenth = in.DragScale * 0.1f;
    float step = tenth >= 2       ? 5.0f
                 : tenth >= 0.5f  ? 1.0f
                 : tenth >= 0.2f  ? 0.5f
                 : tenth >= 0.02f ? 0.1f
                                  : 0.02f;
    if (in.DragAnchorY - y >= 0.2 * h) {
        step = std::clamp(step, 0.01f, 10.0f);
        double add = step;
        if (r.Scale + add > 100) add = 100 - r.Scale;
        r.Scale += add;
    } else if (y - in.DragAnchorY >= 0.2 * h) {
        double sub = step;
        if (r.Scale - sub < 0.01) sub = r.Scale - 0.01;
        r.Scale -= sub;
    } else {
        return;
    }
    r.Scale = RoundHalfEven(r.Scale, r.Scale >= 10 ? 0 : r.Scale >= 1 ? 1 : 2);
    in.DragScale = static_cast<float>(r.Scale);
    in.DragAnchorY = y;
    RedrawGraphs(s, true);
}

void DragRefLabel(Session& s, int y) {
    GraphInputState& in = s.graphInput;
    DisplayRecord& r = s.display.Channel[in.RefLabelPane];
    const double h = DivisionHeightOf(s, in.RefLabelPane);
    const double scale = static_cast<float>(r.Scale);
    if (y - in.DragAnchorY >= 0.2 * h) {
        r.RefValue = std::max(-100.0, r.RefValue - scale);
    } else if (in.DragAnchorY - y >= 0.2 * h) {
        r.RefValue = std::min(100.0, r.RefValue + scale);
    } else {
        return;
    }
    in.DragAnchorY = y;
    RedrawGraphs(s, true);
}

} // namespace

// ---- Mouse ----------------------------------------------------------------------

void GraphMouseDown(Session& s, GraphDialogs& dialogs, int x, int y) {
    (void)dialogs;
    GraphInputState& in = s.graphInput;
    in.DragMarker = in.RefArrowPane = in.ScaleLabelPane = in.RefLabelPane = 0;
    s.sweepControl.TextEntryActive = false; // an edit waiting for keys applies what it has
    InPlaceEditStep(s);

    // Markers, by their number labels; the last hit wins. A fixed delta
    // marker stays where it is.
    for (int p = 0; p < kPanes; ++p) {
        if (!s.graph.PaneAxes[p].Visible) continue;
        for (int m = 0; m < kPaneMarkers; ++m) {
            const MarkerRec& rec = s.graph.Markers[p][m];
            if (rec.Mode < kMarkerNormal || rec.Mode > kMarkerDelta) continue;
            // In 64 bits: a marker whose point could not be placed has no pixel.
            if (std::llabs(std::int64_t(y) - rec.LabelY) <= 9 &&
                std::llabs(std::int64_t(x) - rec.X) <= 9) {
                in.DragMarker = static_cast<std::int16_t>(m + 1);
                in.MarkerPane = static_cast<std::int16_t>(p + 1);
            }
        }
    }
    if (in.DragMarker > 0) {
        if (!s.display.Channel[in.MarkerPane].Active) ActivateChannel(s, in.MarkerPane);
        UpdateActiveChannelLabels(s);
        return;
    }

    for (int p = 0; p < kPanes; ++p) {
        const PaneAxis& a = s.graph.PaneAxes[p];
        const DisplayRecord& r = s.display.Channel[p + 1];
        if (a.Visible && !IsChart(a) && std::abs(x - r.RefArrowX) < 10 &&
            std::abs(y - r.RefArrowY) < 10) {
            in.RefArrowPane = static_cast<std::int16_t>(p + 1);
            return;
        }
    }
    // Polar charts carry their scale in the title, which drags like a label.
    for (int p = 0; p < kPanes; ++p) {
        const PaneAxis& a = s.graph.PaneAxes[p];
        const DisplayRecord& r = s.display.Channel[p + 1];
        if (a.Visible && !a.Smith && std::abs(x - r.ScaleHitX) < 20 &&
            std::abs(y - r.ScaleHitY) < 10) {
            in.ScaleLabelPane = static_cast<std::int16_t>(p + 1);
            in.DragScale = static_cast<float>(r.Scale);
            in.DragAnchorY = r.ScaleHitY;
            return;
        }
    }
    for (int p = 0; p < kPanes; ++p) {
        const PaneAxis& a = s.graph.PaneAxes[p];
        const DisplayRecord& r = s.display.Channel[p + 1];
        if (a.Visible && !IsChart(a) && std::abs(x - r.RefHitX) < 20 &&
            std::abs(y - r.RefHitY) < 10) {
            in.RefLabelPane = static_cast<std::int16_t>(p + 1);
            in.DragAnchorY = r.RefHitY;
            return;
        }
    }
}

void GraphMouseMove(Session& s, GraphDialogs& dialogs, int x, int y) {
    const GraphInputState& in = s.graphInput;
    if (in.DragMarker >= 1 && in.DragMarker <= kPaneMarkers && in.MarkerPane >= 1 &&
        in.MarkerPane <= kPanes)
        DragMarkerTo(s, dialogs, x, y);
    else if (in.RefArrowPane >= 1 && in.RefArrowPane <= kPanes)
        DragRefArrow(s, y);
    else if (in.ScaleLabelPane >= 1 && in.ScaleLabelPane <= kPanes)
        DragScaleLabel(s, y);
    else if (in.RefLabelPane >= 1 && in.RefLabelPane <= kPanes)
        DragRefLabel(s, y);
}

void GraphMouseUp(Session& s, GraphDialogs& dialogs) {
    GraphInputState& in = s.graphInput;
    in.DragMarker = in.ClickedMarker = in.MarkerPane = 0;
    in.RefArrowPane = in.ScaleLabelPane = in.RefLabelPane = 0;
    dialogs.RestoreDisplay();
}

int NearestPoint(const Session& s, int x, int y, int pane, int marker) {
    if (pane < 0 || pane >= kPanes || marker < 0 || marker >= kPaneMarkers) return 1;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    if (!IsChart(a)) {
        // A pane of one point (or no width) has only point 1 to offer.
        if (a.Points <= 1) return 1;
        const float step = static_cast<float>(double(a.Right - a.Left) / (a.Points - 1));
        if (step == 0) return 1;
        return RoundEven16(1 + (x - a.Left) / double(step));
    }
    // Charts: the nearest point of the trace near the marker's present point.
    const MarkerRec& m = s.graph.Markers[pane][marker];
    const int slot = std::clamp<int>(m.Trace, 0, kTraceSlots - 1);
    const int numPoints = s.sweepPlan.NumPoints;
    int w = RoundEven16(numPoints * 0.05);
    if (w < 10) w = 20;
    int low = m.Point - w;
    if (low < 20) low = 1;
    int high = m.Point + w;
    if (high < 20) high = 20;
    if (high > numPoints) high = numPoints;
    high = std::min(high, kTracePoints - 1);
    int best = m.Point;
    float bestDistance = 1000000.0f;
    for (int p = std::max(low, 1); p <= high; ++p) {
        const double dx = double(s.graph.TracePixel(pane, slot, p, 0)) - x;
        const double dy = double(s.graph.TracePixel(pane, slot, p, 1)) - y;
        const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

// ---- Typing a value in place ---------------------------------------------------------

namespace {

void EraseEditText(Session& s, GraphInputState::InPlaceEdit& e) {
    if (e.Shown.empty()) return;
    GraphCanvas& c = s.graph.Surface();
    c.FillRectangle(e.X, e.Y, e.X + static_cast<std::int32_t>(std::ceil(c.TextWidth(e.Shown))) + 1,
                    e.Y + static_cast<std::int32_t>(std::ceil(c.TextHeight(e.Shown))),
                    s.colourScheme.ColGraphBack);
    e.Shown.clear();
}

void ShowEditText(Session& s, GraphInputState::InPlaceEdit& e, const std::string& t) {
    GraphCanvas& c = s.graph.Surface();
    c.SetForeColour(s.colourScheme.ColText);
    c.PrintText(e.X, e.Y, t);
    e.Shown = t;
    c.Refresh();
}

void TakeEditChange(GraphInputState::InPlaceEdit& e) {
    if (!e.ChangePending) return;
    e.Text = e.Pending;
    e.ChangePending = false;
}

// The text that keys change: the pending change, or the shown text.
std::string& EditWork(GraphInputState::InPlaceEdit& e) {
    if (!e.ChangePending) {
        e.Pending = e.Text;
        e.ChangePending = true;
    }
    return e.Pending;
}

// Applies what was typed however the edit ended, and closes it.
void CloseInPlaceEdit(Session& s) {
    GraphInputState::InPlaceEdit& e = s.graphInput.Edit;
    TakeEditChange(e);
    s.host.SetTimerEnabled(TimerId::Timer5, false);
    s.sweepControl.TextEntryActive = false;
    e.Open = false;
    DisplayRecord& r = s.display.Channel[e.Channel];
    e.Typed = InPlaceEditNumber(e.Text, e.Caret);
    const double v = Val(e.Typed);
    if (e.Scale)
        r.Scale = v > 0 ? v : 0.001; // nothing can be drawn at zero per division
    else
        r.RefValue = v;
    e.Shown.clear();
    RedrawGraphs(s, true);
}

} // namespace

std::string InPlaceEditNumber(const std::string& text, std::size_t caret) {
    // The number without its unit: everything before the last blank.
    const std::size_t blank = text.rfind(' ');
    if (blank != std::string::npos) return text.substr(0, std::clamp<std::size_t>(blank, 1, 6));
    return text.substr(0, caret);
}

void BeginInPlaceEdit(Session& s, int channel, const std::string& text, const std::string& kind) {
    GraphInputState::InPlaceEdit& e = s.graphInput.Edit;
    if (e.Open) {
        s.sweepControl.TextEntryActive = false;
        InPlaceEditStep(s);
    }
    channel = std::clamp(channel, 1, 4);
    const DisplayRecord& r = s.display.Channel[channel];
    e = {};
    e.Open = true;
    e.Channel = channel;
    e.Scale = kind == "Sensitivity";
    e.X = e.Scale ? r.ScaleLabelX : r.RefLabelX;
    e.Y = e.Scale ? r.ScaleLabelY : r.RefLabelY;
    e.Text = text;

    s.host.SetTimerInterval(TimerId::Timer5, 300); // the caret blinks every 300 ms
    s.host.SetTimerEnabled(TimerId::Timer5, true);
    s.form1.CursorBlink = 0;
    s.form1.LastKeyAscii = 0;
    s.form1.LastKeyCode = 0;
    s.sweepControl.TextEntryActive = true;
    InPlaceEditStep(s);
}

bool InPlaceEditStep(Session& s) {
    GraphInputState::InPlaceEdit& e = s.graphInput.Edit;
    if (!e.Open) return false;
    if (!s.sweepControl.TextEntryActive || s.form1.LastKeyAscii == kKeyEnter ||
        s.graph.Canvas == nullptr) {
        if (s.form1.LastKeyAscii == kKeyEnter) s.form1.LastKeyAscii = 0;
        CloseInPlaceEdit(s);
        return false;
    }

    const std::int16_t ascii = s.form1.LastKeyAscii;
    if (((ascii >= '0' && ascii <= '9') || ascii == '.' || ascii == '-') && e.Caret >= 1 &&
        e.Caret <= 6) {
        std::string& t = EditWork(e);
        const char ch = static_cast<char>(ascii);
        if (e.Caret > t.size())
            t += ch;
        else if (t[e.Caret - 1] == ' ')
            t.insert(e.Caret - 1, 1, ch); // typing at the blank before the unit extends the number
        else
            t[e.Caret - 1] = ch;
        e.Caret = std::min<std::size_t>(e.Caret + 1, 6);
        s.form1.LastKeyAscii = 0;
    } else if (ascii == kKeyBackspace) {
        if (e.Caret > 1) {
            std::string& t = EditWork(e);
            if (e.Caret - 2 < t.size()) t.erase(e.Caret - 2, 1);
            --e.Caret;
        }
        s.form1.LastKeyAscii = 0;
    }

    const std::int16_t code = s.form1.LastKeyCode;
    if (code == kKeyDelete) {
        std::string& t = EditWork(e);
        if (e.Caret <= t.size() && t[e.Caret - 1] != ' ') t.erase(e.Caret - 1, 1);
        s.form1.LastKeyCode = 0;
    } else if (code == kKeyLeft) {
        e.Caret = std::max<std::size_t>(e.Caret - 1, 1);
        s.form1.LastKeyCode = 0;
    } else if (code == kKeyRight) {
        e.Caret = std::min<std::size_t>(e.Caret + 1, 6);
        s.form1.LastKeyCode = 0;
    }

    // The text, or on the caret's half of the blink the text with the caret
    // in place of the character under it.
    EraseEditText(s, e);
    TakeEditChange(e);
    std::string t = e.Text;
    if (s.form1.CursorBlink == 1) {
        if (e.Caret <= t.size())
            t[e.Caret - 1] = '_';
        else
            t += '_';
    }
    ShowEditText(s, e, t);
    return true;
}

void EditScaleOrReference(Session& s, float x, float y) {
    const int px = RoundEven16(x), py = RoundEven16(y);
    for (int channel = 1; channel <= 4; ++channel) {
        DisplayRecord& r = s.display.Channel[channel];
        if (TraceFormatOf(r.Format) == TraceFormatKind::Smith) continue;
        if (std::abs(px - r.ScaleHitX) < 10 && std::abs(py - r.ScaleHitY) < 10) {
            BeginInPlaceEdit(s, channel, r.ScaleLabelText, "Sensitivity");
            return;
        }
        if (std::abs(px - r.RefHitX) < 10 && std::abs(py - r.RefHitY) < 10) {
            BeginInPlaceEdit(s, channel, r.RefLabelText, "Reference");
            return;
        }
    }
}

void UpdateActiveChannelLabels(Session& s) {
    const int channel = std::clamp<int>(s.display.ActiveChannel, 1, 4);
    const std::string text = "Ch" + StrNumber(s.display.ActiveChannel) + ", measuring " +
                             s.display.Channel[channel].Parameter;
    s.windows.EnhancePara.Label4 = text;
    s.windows.MarkersSet.Label2 = text;
}

// ---- Marker adjustment ------------------------------------------------------------

namespace {

// The boxes' heading on a frequency axis and on a time axis.
constexpr const char* kFreqHeading = "Freq (MHz)";
constexpr const char* kTimeHeading = "Time (ns)";

// A marker's place as its row's box shows it: its frequency in MHz, or on a
// time-domain pane its time in ns as the markers box reads it (the pane's
// frequency axis there is whatever an earlier format left).
std::string MarkerBoxText(const PaneAxis& a, const MarkerRec& rec) {
    if (a.TimeAxis)
        return Format(double(a.TimeStart) + double(a.TimeStep) * (rec.Point - 1), "###0.0000");
    return Format((a.FreqStart + a.FreqStep * (rec.Point - 1)) / 1e6, "###0.00000");
}

// The boxes hold the unit of pane axis `a` from now on.
void SetBoxUnit(AdjMarkersState& w, const PaneAxis& a) {
    w.TimeBoxes = a.TimeAxis;
    w.ValHeading = a.TimeAxis ? kTimeHeading : kFreqHeading;
}

// The text begins with a number (blanks aside): "0", "-2.5", ".5 ns", not
// "", "ns" or "-". A time of 0 ns is a place like any other, so an empty
// box cannot be told from it by its value.
bool BeginsWithNumber(const std::string& text) {
    std::string t;
    for (char c : text)
        if (c != ' ' && c != '\t') t += c;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i < t.size() && t[i] == '.') ++i;
    return i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]));
}

} // namespace

int MarkerBoxClick(Session& s, GraphDialogs& dialogs, float x, float y) {
    s.sweepControl.TextEntryActive = false;
    InPlaceEditStep(s); // an open edit applies what it has
    if (!s.graph.MarkersBoxShown) return 0;
    GraphInputState& in = s.graphInput;
    in.ClickedMarker = 0;
    for (int p = 0; p < kPanes; ++p) {
        const PaneAxis& a = s.graph.PaneAxes[p];
        if (!a.Visible || !a.Readout) continue;
        for (int m = 0; m < kPaneMarkers; ++m) {
            const MarkerRec& rec = s.graph.Markers[p][m];
            if (rec.Mode < kMarkerNormal) continue;
            if (std::fabs(x - rec.X) < 10 && std::fabs(y - rec.LabelY) < 10) {
                in.ClickedMarker = static_cast<std::int16_t>(m + 1);
                in.MarkerPane = static_cast<std::int16_t>(p + 1);
            }
        }
    }
    if (in.ClickedMarker == 0) return 0;

    AdjMarkersState& w = s.windows.AdjMarkers;
    for (int n = 1; n <= 8; ++n) {
        w.MkValEnabled[n] = true;
        w.MkVal[n].clear();
        w.FixMkEnabled[n] = false;
        w.MkTraceEnabled[n] = true;
    }
    const int pane = in.MarkerPane - 1;
    const PaneAxis& a = s.graph.PaneAxes[pane];
    SetBoxUnit(w, a);
    for (int j = 0; j < kPaneMarkers; ++j) {
        const MarkerRec& rec = s.graph.Markers[pane][j];
        const int row = j + 1;
        if (rec.Mode == kMarkerOff) {
            w.MkValEnabled[row] = false;
            w.MkTraceEnabled[row] = false;
        }
        if (rec.Mode > kMarkerReference) {
            w.FixMkEnabled[row] = true;
            w.FixMkCaption[row] = rec.Mode == kMarkerDelta ? "Fix" : "UnFix";
        }
        if (rec.Mode >= kMarkerNormal) {
            w.MkVal[row] = MarkerBoxText(a, rec);
            if (rec.Trace == kSlotMemory) w.MkTraceCaption[row] = "Memory";
            if (rec.Trace == kSlotData) w.MkTraceCaption[row] = "Data";
        }
    }
    // An open window keeps the pane it was opened for.
    if (dialogs.AdjMarkersVisible()) return 1;
    in.AdjMarkersPane = in.MarkerPane;
    dialogs.ShowAdjMarkers();
    return 1;
}

void ToggleMarkerFix(Session& s) {
    AdjMarkersState& w = s.windows.AdjMarkers;
    for (int m = 0; m < kPaneMarkers; ++m) {
        for (auto& pane : s.graph.Markers) {
            MarkerRec& rec = pane[m];
            if (rec.Mode == kMarkerDelta) {
                rec.Mode = kMarkerDeltaFixed;
                w.FixMkCaption[m + 1] = "UnFix";
            } else if (rec.Mode == kMarkerDeltaFixed) {
                rec.Mode = kMarkerDelta;
                w.FixMkCaption[m + 1] = "Fix";
            }
        }
    }
    RefreshTraces(s);
}

void SetMarkersFromValues(Session& s) {
    const int paneNumber = s.graphInput.AdjMarkersPane;
    if (paneNumber < 1 || paneNumber > kPanes) return; // the window is bound to no pane
    const PaneAxis& a = s.graph.PaneAxes[paneNumber - 1];
    // Frequencies in Hz, or on a time-domain pane times in ns.
    const double start = a.TimeAxis ? double(a.TimeStart) : a.FreqStart;
    const double step = a.TimeAxis ? double(a.TimeStep) : a.FreqStep;
    const int count = std::min<int>(a.Points, kTracePoints - 1);
    AdjMarkersState& w = s.windows.AdjMarkers;
    // Boxes filled for the other kind of axis (the pane's format changed
    // while the window was open) are not read in this one's unit: they are
    // only filled again, with the heading, from where the markers are.
    const bool typedInAxisUnit = w.TimeBoxes == a.TimeAxis;
    for (int n = 1; n <= 8; ++n) {
        // A frequency above 0 MHz moves the marker; on a time axis any time
        // does (the axis starts before 0 ns), an empty box none.
        const std::string& typed = w.MkVal[n];
        const double x = a.TimeAxis ? Val(typed) : Val(typed) * 1e6;
        const bool given = a.TimeAxis ? BeginsWithNumber(typed) : x > 0;
        // A box whose text moves nothing keeps it.
        if (typedInAxisUnit && !given) continue;
        // With every point at one frequency no point is nearer than another,
        // and with no points there is none to go to: the markers stay.
        if (typedInAxisUnit && step != 0 && count >= 1) {
            const double target = std::floor((x - start) / step + 1.5);
            const int point = static_cast<int>(std::clamp(target, 1.0, double(count)));
            for (auto& pane : s.graph.Markers) {
                MarkerRec& rec = pane[n - 1];
                if (rec.Mode >= kMarkerNormal && rec.Mode <= kMarkerDelta)
                    rec.Point = static_cast<std::int16_t>(point);
            }
        }
        // The box shows where the marker is now, not what was typed: a
        // frequency beyond the plan's ends took the end point, a fixed marker
        // stayed.
        const MarkerRec& shown = s.graph.Markers[paneNumber - 1][n - 1];
        if (shown.Mode >= kMarkerNormal) w.MkVal[n] = MarkerBoxText(a, shown);
    }
    SetBoxUnit(w, a);
    SaveMarkerPoints(s);
}

void UpdateMarkerTraceCaption(Session& s, int marker) {
    const int paneNumber = s.graphInput.AdjMarkersPane;
    if (marker < 0 || marker >= kPaneMarkers || paneNumber < 1 || paneNumber > kPanes) return;
    if (DisplayModeOf(s.display.DisplayMode) != DisplayModeKind::DataPlus ||
        !s.display.Channel[paneNumber].MemValid)
        return;
    MarkerRec& rec = s.graph.Markers[paneNumber - 1][marker];
    const bool onMemory = rec.Trace == kSlotMemory;
    s.windows.AdjMarkers.MkTraceCaption[marker + 1] = onMemory ? "Data" : "Memory";
    rec.Trace = static_cast<std::int16_t>(onMemory ? kSlotData : kSlotMemory);
}

void ClearMarkerSelection(Session& s) {
    s.graphInput.AdjMarkersPane = 0;
}

void ResetMarkerTraces(Session& s) {
    for (auto& pane : s.graph.Markers)
        for (MarkerRec& m : pane)
            m.Trace = kSlotData;
    for (int n = 1; n <= 8; ++n)
        s.windows.AdjMarkers.MkTraceCaption[n] = "Data";
}

void AdjMarkers_FixClick(Session& s) {
    ToggleMarkerFix(s);
}

void AdjMarkers_TraceClick(Session& s, int row) {
    UpdateMarkerTraceCaption(s, row - 1);
}

void AdjMarkers_ApplyFreqClick(Session& s) {
    SetMarkersFromValues(s);
    RefreshTraces(s);
}

void AdjMarkers_CloseClick(Session& s, GraphDialogs& dialogs) {
    ClearMarkerSelection(s);
    dialogs.HideAdjMarkers();
    RefreshTraces(s);
}

} // namespace vesk

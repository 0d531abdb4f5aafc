#pragma once

// The "Save Measurements" window: writes the measurement held at the moment
// as a Touchstone file (.s2p/.s1p) or as a headerless table (.dat) of log
// magnitude and phase, linear magnitude and phase, real and imaginary part,
// or the displayed time-domain trace.
//
// Text layout of both formats: fields separated by 14-character print zones,
// every data row ending with its last zone break, one blank and CR LF.

#include "core/DateTimeStamp.h"
#include "core/NumericFlavour.h"
#include "core/records/FilesState.h"

#include <string>

namespace vesk {

struct Session;
struct SaveMeasState;

// The kind of file the selected button writes: a table of dB and phase, of
// linear magnitude and phase or of real and imaginary parts, Touchstone (both
// Touchstone buttons) or the time-domain trace; None with no button selected.
enum class SaveKind { None, LogMag, Mag, Real, Touchstone, Td };
SaveKind SaveFormatOption(const SaveMeasState& w);

// The state the window's load leaves. The automation server's window starts
// with "Touchstone" selected and only S11 ticked.
SaveMeasState InitialSaveMeasState(NumericFlavour flavour = NumericFlavour::Desktop);

// Clicks of the kind buttons (Option1..Option6): enable or disable "Save
// uncorrected data" and tick the parameters a Touchstone button implies.
// The server's buttons only select the kind.
void SaveMeasOption_Click(Session& s, int option, NumericFlavour flavour = NumericFlavour::Desktop);
// Ticking "Apply memory math" clears "Save uncorrected data" and the reverse.
void SaveMeasCheck5_Click(Session& s, bool ticked);
void SaveMeasCheck6_Click(Session& s, bool ticked);
// "Close": hides the window.
void SaveMeasClose_Click(Session& s);

// Moves the comment box's text to the top of the comment history (no
// duplicate; a new text pushes the oldest out) and selects it.
void UpdateCommentHistory(SaveMeasState& w);

// The point of parameter p ("S11" ...) at trace point k (1-based) after the
// memory maths of the display channels showing p with a valid memory, when
// "Apply memory math" is ticked and the display mode is "Memory+".
void ApplyMemMath(const Session& s, const std::string& p, int k, double& re, double& im);

// The whole text of the file the window would write now, with the comment
// history already updated. For the "TD" kind `wroteBlock` tells whether any
// channel qualified (the text is empty otherwise).
std::string MeasFileText(const Session& s, const DateTimeStamp& stamp, NumericFlavour flavour,
                         bool* wroteBlock = nullptr);

// Where the ticked parameters of a save differ in source, some put in the
// live trace by a load of a file and some left by a sweep, the question that
// names which came from where before the save goes on; empty where they
// share one.
std::string MixedSaveQuestion(const Session& s);

// "Save " (Command1): asks for a file name and writes the file. A save that
// would mix measurements asks first (MixedSaveQuestion); No writes nothing. Cancel hides
// the window; a failure is reported in a box and, as a successful save,
// leaves it open with its options.
void WriteMeasFile(Session& s, const DateTimeStamp& stamp,
                   NumericFlavour flavour = NumericFlavour::Desktop);
inline void WriteMeasFile(Session& s) {
    WriteMeasFile(s, NowDateTimeStamp());
}

// File-dialog filters of the writer.
inline constexpr const char* kS2pFilter = "All Files (*.*)|*.*|spara_files(*.s2p)|*.s2p|";
inline constexpr const char* kS1pFilter = "All Files (*.*)|*.*|spara_files(*.s1p)|*.s1p|";
inline constexpr const char* kDatFilter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
inline constexpr const char* kSpFilter = "All Files (*.*)|*.*|spara_files(*.s?p)|*.s?p|";

} // namespace vesk

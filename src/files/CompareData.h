#pragma once

// The "Compare data" window: compares the live corrected S-parameters with a
// reference held in the memory traces of displays 1 to 4 (S11, S21, S12,
// S22), point by point, against the combined uncertainty of this instrument
// and of the reference; shows the results in pages of at most 27 lines and
// saves them as a report.

#include "files/MeasFileWriter.h"

#include <cstddef>
#include <string>

namespace vesk {

struct Session;

// The window's load: empty results page, page buttons off, instrument table
// to be loaded again.
void CompareDataLoad(Session& s);
// The title-bar close box unloads the window; "Close" only hides it.
void CompareDataUnload(Session& s);
void CompareClose_Click(Session& s);
// "Ignore reference uncertainty": the reference loader is enabled exactly
// when it is not ticked.
void CompareCheck1_Click(Session& s, bool ticked);

// One result row of a parameter at one point: frequency (Hz), live and
// reference values, instrument and reference uncertainties; `passed` is
// cleared when the point fails. `s22` selects the S22 rows' phase pattern.
std::string CompareRow(double f, double liveRe, double liveIm, double refRe, double refIm,
                       float uiMag, float uiPh, float urMag, float urPh, bool s22, bool& passed);

// "Compare" (Command3).
void CompareWithReference(Session& s);
// "Page down" (Command5) and "Page up" (Command7).
void ShowNextPage(Session& s);
void ShowPrevPage(Session& s);
// A results page as the window shows it, in a fixed-pitch font: the rows
// separate their fields with one or two TABs and the column headings with one
// TAB and leading blanks, so TAB stops cannot line both up. Every line with a
// TAB becomes columns (a run of TABs separates two, blanks around a field
// are dropped), each as wide as its widest field on the page plus two
// blanks; the other lines stay as they are. Lines end in LF.
std::string CompareTableText(const std::string& page);
// The number of columns of the results: of every heading line and row.
std::size_t CompareColumnCount();
// The report text of the last comparison.
std::string CompareReportText(const Session& s, const DateTimeStamp& stamp);
// "Save results" (Command6).
void SaveCompareResults(Session& s, const DateTimeStamp& stamp);
inline void SaveCompareResults(Session& s) {
    SaveCompareResults(s, NowDateTimeStamp());
}

inline constexpr const char* kTxtFilter = "All Files (*.*)|*.*|text_files(*.txt)|*.txt|";

} // namespace vesk

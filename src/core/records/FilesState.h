#pragma once

// The measurement-file windows as plain records: the values of their controls
// and the data they keep while the program runs (they are hidden, never
// unloaded, when closed).

#include "core/records/AmpTestState.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// "SaveMeas" ("Save Measurements"). The defaults are the state the window's
// load leaves: "Touchstone (S2p)" selected, all four parameters ticked.
struct SaveMeasState {
    // Check1..Check4 "S11", "S21", "S12", "S22"; Check5 "Apply memory math";
    // Check6 "Save uncorrected data". Element 0 unused.
    enum CheckBox : int {
        S11Check = 1,
        S21Check = 2,
        S12Check = 3,
        S22Check = 4,
        MemMathCheck = 5,
        UncorrectedCheck = 6,
    };
    Controls<CheckBox, bool, 7> Check{false, true, true, true, true, false, false};
    // "Apply memory math" can be ticked only in the "Mem Math" display mode:
    // the main window's display-mode buttons enable and disable it.
    bool Check5Enabled = false;
    bool Check6Enabled = true;
    // The selected kind button: Option1 "Mag + Phase", Option2 "Real + Imag",
    // Option3 "Touchstone (S2p)", Option4 "LogMag+Phase", Option5
    // "Touchstone (S1p)", Option6 "TD (magnitude)".
    static constexpr int kFormatOptions = 6;
    enum FormatButton : int {
        MagPhaseOption = 1,
        RealImagOption = 2,
        S2pOption = 3,
        LogMagPhaseOption = 4,
        S1pOption = 5,
        TdMagOption = 6,
    };
    int FormatOption = 3;
    std::string Tcomment = " "; // the comment box's text
    // Newest first; each entry starts as one blank.
    std::array<std::string, 5> CommentHistory{" ", " ", " ", " ", " "};
    int TcommentListIndex = 0;
};

// "LoadMeas" ("Load Touchstone Data").
struct LoadMeasState {
    // Rows a file may hold: the largest sweep plan has 10,001 points, so the
    // program can load back any file it wrote.
    static constexpr int kRows = 10001;
    static constexpr int kColumns = 9;
    int DestinationOption = 1; // Option1 "Load to memory", Option2 "Load to live trace"
    enum DestinationButton : int { ToMemoryOption = 1, ToLiveOption = 2 };
    // Column 0 the frequency (Hz), columns 1 to 8 the row's values in file
    // order. A load overwrites the rows it reads and leaves the rest; the
    // table grows only as far as the longest file loaded so far.
    std::vector<std::array<float, kColumns>> LoadedData;
    // What the last load to the live trace put in a parameter's corrected
    // arrays (element 0 S11 to 3 S22): the file's path and the values at each
    // plan point, so that a save can tell them from what a sweep wrote since.
    struct LiveLoad {
        std::string file;
        std::vector<double> re, im;
    };
    std::array<LiveLoad, 4> LiveLoads;
};

// One block of an uncertainty file.
struct UncertaintyRecord {
    float RangeLoDb = 0, RangeHiDb = 0; // measured magnitude range, dB
    double FreqMinHz = 0, FreqMaxHz = 0;
    float UMag = 0; // fixed magnitude uncertainty, dB
    float UPh = 0;  // fixed phase uncertainty, degrees
    bool IsPoly = false;
    std::array<float, 3> MagCoef{}; // c0, c1, c2 (dB, dB/dB, dB/dB^2)
    std::array<float, 3> PhCoef{};  // d0, d1, d2 (deg, deg/dB, deg/dB^2)
};

// The uncertainty tables of "CompareDataForm": elements 1 to 20 of each table
// (0 unused), valid up to the table's count.
struct UncertaintyTables {
    static constexpr int kMaxBlocks = 20;
    using Table = std::array<UncertaintyRecord, kMaxBlocks + 1>;
    Table InstReflTable{}, InstTransTable{}, RefReflTable{}, RefTransTable{};
    std::int16_t InstReflCount = 0, InstTransCount = 0, RefReflCount = 0, RefTransCount = 0;
    bool InstTableLoaded = false;
    std::string Command1Caption = "Select file holding data";
    // The loader buttons shown in the highlight colour after a complete load.
    bool Command1Highlighted = false, Command2Highlighted = false;
    // The name (without its folder) of the file each table was last loaded
    // from whole; empty while none is.
    std::string InstFileName, RefFileName;
};

// "CompareDataForm" ("Compare data"), besides its uncertainty tables.
struct CompareDataState {
    bool Loaded = false; // the window's load has run since it was last unloaded
    // One result row per plan point of the last comparison, each ending in CR LF.
    std::vector<std::string> S11Rows = std::vector<std::string>(10001),
                             S21Rows = std::vector<std::string>(10001),
                             S12Rows = std::vector<std::string>(10001),
                             S22Rows = std::vector<std::string>(10001);
    bool ComparePassed = false;
    // Next result row to show, 1 to 4 x points: up to 40,004 rows, so 32 bits.
    std::int32_t PageCursor = 1;
    std::int32_t PageRows = 42;                            // rows shown by the last page minus one
    bool Check1 = true;                                    // "Ignore reference uncertainty"
    bool Command2Enabled = true;                           // the reference loader
    bool Command5Enabled = false, Command7Enabled = false; // "Page down", "Page up"
    std::string Text1;                                     // the results page
    std::string Text2;                                     // the heading added to the results
};

struct FilesState {
    SaveMeasState SaveMeas;
    LoadMeasState LoadMeas;
    UncertaintyTables Uncertainty;
    CompareDataState CompareData;
    P1dBState P1dB;
    AmToPmState Ampm;
};

} // namespace vesk

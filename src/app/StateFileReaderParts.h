#pragma once

// The parts of the calibration and status file reader (app/StateFiles.h)
// that its files share, for those files alone:
//   StateFileReader.cpp    the header check, the section loop, what a failed load answers
//   StateFileScratch.cpp   the copies of the records a load writes, which undo a failed one
//   StateFileSections.cpp  the reading of each section
//   StateFileChecks.cpp    the values read checked, and the back-up of a file without one
//   StateFileApply.cpp     the apply phase: the dialogs, the status bar and the instrument

#include "app/AppFlavour.h"
#include "app/FileItems.h"
#include "app/FileRuns.h"
#include "app/StateFiles.h"

#include "core/WorkCrew.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"

#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

struct LoadScratch;
struct SweepPlan;

namespace statefile {

inline constexpr double kSpeedOfLight = 299792458.0; // m/s

// The sections whose values CheckValues looks at once they have been read.
enum SectionBit : unsigned {
    kReadPlan = 1u << 0,
    kReadEnhancement = 1u << 1,
    kReadImpedance = 1u << 2,
    kReadTdr = 1u << 3,
    kReadTerms = 1u << 4,
    kReadDisplayData = 1u << 5,
    kReadInterpolation = 1u << 6,
    kReadKit = 1u << 7,
};

// Whether an item is the header of one of the files' sections.
bool IsSectionHeader(std::string_view item);

// The span the time axis is worked out from, Hz: the plan's, or where its
// stop equals its start, that of its points (a CW plan saved by earlier
// builds, its points StepFreq apart, kept its stop at the start). 0 where the
// plan has neither, and the load fails.
double TimeAxisSpan(const SweepPlan& p);

// The services' copies of the records a load writes (made on the first
// load), holding the session's records as they are now.
LoadScratch& TakeLoadScratch(AppServices& services, Session& s);
// Gives the session back the records the copies hold.
void RestoreLoadScratch(LoadScratch& saved, Session& s);

class Reader {
public:
    Reader(Session& s, AppServices& svc, std::string_view text, AppFlavour flavour,
           const FileReadStop& stop)
        : s_(s), svc_(svc), text_(text), in_(text), desktop_(flavour == AppFlavour::Desktop),
          stop_(stop) {
        // A byte order mark an editor put before the header is no part of it.
        in_.MoveTo(ByteOrderMarkSize(text));
    }

    LoadOutcome Run();
    std::string header;
    // Why a damaged file was refused, as ServerReadCalText gives it; empty
    // otherwise.
    std::string reason;
    // The library's two integers, as read from the file.
    CalFileExtraValues extra{};
    // The file the text was read from, or "".
    std::string file;

private:
    void ReadSection(std::string_view name);
    // The next item, not read yet; none at the end of the text.
    std::optional<std::string_view> Ahead() const;
    // Whether the section being read ends here: a section's header or "EOF"
    // follows, or nothing. A value a later writer appends to a section is
    // read only where it is not, so that the files before it load as before:
    // `if (!AtSectionEnd()) value = in_.Int32();`.
    bool AtSectionEnd() const;
    void SweepPlanSection();
    void CalibrationSection();
    void EnhancementSection();
    void ExtraSettlingSection();
    void SystemImpedanceSection();
    void TdrSection();
    void ErrorTermsSection();
    void UnknownThruGroups(ErrorTermSet& e, int n);
    void DisplayDataSection();
    void MarkersSection();
    void LimitsSection();
    void DisplaySection();
    void InterpolationSection();
    void CalKitSection();
    void KitPort(CalKitPortData& k);
    void StandardTable(std::array<StandardTableRow, kStandardTableRows>& table);
    bool ShortOpenBlock(int port);
    void ApplyDesktop();
    void ApplyServer();
    void ApplyKitPort(int port);
    void ApplyCalibrationAndKits();
    void ApplyPlanBoxes();
    void ApplyCWMode();
    void ApplySysZo();
    bool StatusPointCountMismatch(std::string& description);
    void CheckValues();
    bool OwnsBackup() const;
    void OwnTermsAsBackup();
    void AskStop();

    void Pair(double& re, double& im) { ReadPair(in_, re, im); }
    static void ReadPair(ItemReader& in, double& re, double& im) {
        re = in.Double();
        im = in.Double();
    }
    template <class Row> void ReadRows(int first, int last, int linesPerRow, const Row& row);

    Session& s_;
    AppServices& svc_;
    std::string_view text_;
    ItemReader in_;
    bool desktop_;
    bool statusFile_ = false;
    unsigned read_ = 0; // SectionBits of the sections read
    const FileReadStop& stop_;
    std::size_t nextStop_ = kFileReadChunk; // the offset at which stop_ is asked next
    std::exception_ptr stopped_;            // what stop_ threw
    WorkCrew crew_;
};

} // namespace statefile
} // namespace vesk

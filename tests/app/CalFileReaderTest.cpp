// What a load of a calibration file takes from it, limits and applies.
#include "StateFileFixtures.h"
#include "measure/TraceFormats.h"

#include <string_view>

namespace vesk::test {
namespace {

// The display window's graph-type entry whose text is `text`, wherever its
// row stands in the format table; -1 for none.
int ListEntry(std::string_view text) {
    for (std::size_t i = 0; i < kTraceFormats.size(); ++i)
        if (text == kTraceFormats[i].listName) return static_cast<int>(i);
    return -1;
}

// ---- Reading rules ----------------------------------------------------------------

TEST(CalFileReader, ValuesOutOfRangeAreLimited) {
    struct Limit {
        const char* section;
        int offset;
        const char* value;
        std::function<double(const Session&)> read;
        double expected;
    };
    const Limit cases[] = {
        {"\"[enhancement]\"", 20, "0.5", [](const Session& s) { return s.refPlanes.EffDielectric; },
         1},
        {"\"[enhancement]\"", 20, "75", [](const Session& s) { return s.refPlanes.EffDielectric; },
         50},
        {"\"[enhancement]\"", 20, "\"wide\"",
         [](const Session& s) { return s.refPlanes.EffDielectric; }, 1},
        {"\"[extrasynthsettling]\"", 1, "-3",
         [](const Session& s) { return s.sweepPlan.ExtraSynthSettling; }, 0},
        {"\"[extrasynthsettling]\"", 1, "300",
         [](const Session& s) { return s.sweepPlan.ExtraSynthSettling; }, 255},
        {"\"[systemimpedance]\"", 1, "75", [](const Session& s) { return s.zo.SysZo; }, 75},
        {"\"[systemimpedance]\"", 1, "75.5", [](const Session& s) { return s.zo.SysZo; }, 50},
        {"\"[systemimpedance]\"", 1, "5", [](const Session& s) { return s.zo.SysZo; }, 50},
        {"\"[systemimpedance]\"", 1, "250", [](const Session& s) { return s.zo.SysZo; }, 50},
    };
    for (const Limit& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.value);
        Edited e;
        e.lines[e.Find(c.section) + c.offset] = c.value;
        ASSERT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
        EXPECT_DOUBLE_EQ(c.read(e.s), c.expected);
        if (std::string(c.section) == "\"[systemimpedance]\"") {
            EXPECT_EQ(e.s.zo.ConvertZoOn, c.expected != 50);
            EXPECT_EQ(e.s.windows.EnhancePara.Check.at(3), c.expected != 50 ? 1 : 0);
            EXPECT_EQ(e.s.windows.EnhancePara.Text.at(1), Format(c.expected, "##0"));
        }
    }
}

TEST(CalFileReader, SmoothingIsOffAfterEveryLoadAndTheApertureIsShown) {
    struct Case {
        int percent, points;
        const char* aperture;
    };
    for (const Case& c :
         {Case{10, 101, "9"}, Case{5, 51, "2"}, Case{0, 101, "1"}, Case{10, 51, "5"}}) {
        AppFixture f;
        FillState(f.s, c.points, 0, false);
        f.s.sweepPlan.SmoothingOn = true;
        f.s.sweepPlan.SmoothingPercent = std::int16_t(c.percent);
        AppFixture g;
        ASSERT_EQ(ReadCalStatusFile(g.s, g.services, CalFileText(f.s)), LoadOutcome::Loaded);
        EXPECT_FALSE(g.s.sweepPlan.SmoothingOn);
        EXPECT_EQ(g.s.windows.EnhancePara.SmoothAper, c.aperture) << c.percent << "% " << c.points;
    }
}

TEST(CalFileReader, AveragingFollowsTheSavedCount) {
    for (int averages : {16, 1}) {
        AppFixture f;
        FillState(f.s, 5, 0, false);
        f.s.sweepPlan.AverageCount = averages;
        AppFixture g;
        ASSERT_EQ(ReadCalStatusFile(g.s, g.services, CalFileText(f.s)), LoadOutcome::Loaded);
        EXPECT_EQ(g.s.windows.EnhancePara.InputAverages, std::to_string(averages));
        EXPECT_EQ(g.s.sweepPlan.AverageRequest, averages);
        EXPECT_EQ(g.s.sweepControl.AverageOn, averages > 1);
        EXPECT_EQ(g.s.sweepControl.AverageOff, averages == 1);
        EXPECT_TRUE(g.s.sweepControl.AverageChangePending);
        EXPECT_TRUE(g.services.Called("ResetAveraging"));
    }
}

TEST(CalFileReader, ApplyPhaseFillsTheDialogs) {
    Edited e;
    ASSERT_EQ(e.Load(), LoadOutcome::Loaded);
    const WindowStates& w = e.s.windows;
    EXPECT_EQ(w.TDR_Opts.WindowOption, 3);
    EXPECT_EQ(w.TDR_Opts.Text.at(4), "7");
    EXPECT_EQ(w.TDR_Opts.TerminationOption, 6); // "Res" selects no option
    EXPECT_EQ(w.TDR_Opts.Text.at(1), "-2.5");
    EXPECT_EQ(w.Calibration.Text.at(1), "1500.0"); // kHz entry
    EXPECT_EQ(w.Calibration.Text.at(3), "2500.0");
    EXPECT_EQ(w.Calibration.PntsCombo, -1); // 5 points are not in the list
    EXPECT_EQ(w.Calibration.Text.at(4), "SMA, female 3.5");
    EXPECT_EQ(w.Calibration.Text.at(6), "-12.5");
    EXPECT_EQ(w.Calibration.Check.at(3), 1); // enhanced isolation
    EXPECT_FALSE(w.Calibration.IsoCalEnabled);
    EXPECT_EQ(w.CalKitForm.Port1SexOption, 2);
    EXPECT_EQ(w.CalKitForm.Port2SexOption, 3);
    EXPECT_EQ(w.CalKitForm.Text.at(4), "1.50");   // C0 in 1e-15
    EXPECT_EQ(w.CalKitForm.Text.at(13), "12.50"); // L in pH
    EXPECT_EQ(w.CalKitForm.Text.at(19), "1.25");  // short loss
    EXPECT_EQ(w.CalKitForm.Check.at(1), 1);
    EXPECT_EQ(w.CalKitForm.Check.at(2), 0); // port 2's load data not in use
    EXPECT_EQ(w.EnhancePara.ListDwell, 7);
    EXPECT_EQ(w.EnhancePara.ListRefPlaneInput, 3);
    EXPECT_EQ(w.EnhancePara.Text.at(4), "2.25");
    EXPECT_EQ(w.DisplayPara.ActChSel, 2);
    // The display dialog shows channel 4 last.
    EXPECT_EQ(w.DisplayPara.ListUnits, 3); // "U"
    // Channel 3's "Group Delay"; "Polar linear" leaves it.
    EXPECT_EQ(w.DisplayPara.ListGraphType, ListEntry("Group Delay"));
    EXPECT_EQ(w.DisplayPara.ListRefPos, 8);
    EXPECT_EQ(w.DisplayPara.LayoutOption, 4); // "three-four"
    EXPECT_EQ(w.DisplayPara.Check.at(1), 1);
    EXPECT_EQ(w.LabelGraphics.LabList.size(), 5u);
    EXPECT_EQ(w.LabelGraphics.LabListIndex, 0);
    EXPECT_EQ(w.LimitsSet.Text[3], "-53.6250");
    EXPECT_EQ(e.s.sweepPlan.BandwidthRequest, 7);
    EXPECT_DOUBLE_EQ(e.s.sweepPlan.SpanFreq, 10e6);
    EXPECT_DOUBLE_EQ(e.s.sweepPlan.CentreFreq, 6.5e6);
    EXPECT_TRUE(e.services.Called("SetBandwidth"));
    EXPECT_TRUE(e.services.Called("SetCWMode:1:2.5"));
    EXPECT_TRUE(e.services.Called("LimitsReLoad"));
    EXPECT_TRUE(e.services.Called("UpdateActiveChannelLabels"));
    EXPECT_TRUE(e.services.Called("RestoreDisplay"));
}

TEST(CalFileReader, AFileOfOneSectionLoadsItAndRunsTheApplyPhase) {
    AppFixture f;
    InitialiseDefaults(f.s, f.services);
    const std::string text = "\"calfile04\"\r\n\"stray\",12\r\n\"[unknown]\"\r\n1,2,3\r\n"
                             "\"[calibration]\"\r\n\"True\"\r\n\"False\"\r\n\"True\"\r\n"
                             "\"False\"\r\n\"False\"\r\n\"False\"\r\n\"EOF\"\r\n";
    ASSERT_EQ(ReadCalStatusFile(f.s, f.services, text), LoadOutcome::Loaded);
    EXPECT_TRUE(f.s.calibration.CalDone);
    EXPECT_TRUE(f.s.calibration.CalS21);
    EXPECT_TRUE(f.s.calibration.ThruCalDone);
    EXPECT_TRUE(f.services.Called("SetBandwidth"));
    EXPECT_EQ(f.host.panels[7], "Pts: " + std::to_string(kDefaultPoints));
    EXPECT_TRUE(f.host.messages.empty());
}

// Whether the back-up is the calibration in force, not interpolated: its
// plan, and its terms at every point of it.
bool IsOwnBackup(const Session& s) {
    const CalibrationState& c = s.calibration;
    const SweepPlan& p = s.sweepPlan;
    if (c.CalInterpolated || c.BackupStart != p.StartFreq || c.BackupStop != p.StopFreq ||
        c.BackupStep != p.StepFreq || c.BackupPoints != p.NumPoints)
        return false;
    const auto own = TermArrays(s.errorTerms);
    const auto backup = TermArrays(s.backupTerms);
    for (std::size_t a = 0; a < own.size(); ++a)
        if (!std::equal(own[a]->begin(), own[a]->begin() + p.NumPoints, backup[a]->begin()))
            return false;
    return true;
}

TEST(CalFileReader, OldDisplaySectionWithoutWindowColours) {
    Edited e;
    const int display = e.Find("\"[display]\"");
    // Drop the three window colours and what came after them: "[interpolation]"
    // follows the axis flag.
    e.lines.erase(e.lines.begin() + display + 19, e.lines.begin() + SectionEnd(e.lines, display));
    const ColourScheme before = e.s.colourScheme;
    // A back-up of another calibration in force.
    e.s.calibration.CalInterpolated = true;
    e.s.calibration.BackupPoints = 3;
    FillErrorTerms(e.s.backupTerms, 3, 800000);
    ASSERT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
    EXPECT_EQ(e.s.colourScheme.ColBackground, before.ColBackground);
    EXPECT_EQ(e.s.colourScheme.ColButton, before.ColButton);
    EXPECT_EQ(e.s.colourScheme.ColHighlight, before.ColHighlight);
    EXPECT_EQ(e.s.colourScheme.ColGrid, 0x405060);
    // The header was used up: the calibration is its own back-up, the kits are read.
    EXPECT_TRUE(IsOwnBackup(e.s));
    EXPECT_EQ(e.s.calKit.Port[2].KitName, "N-type");
}

// A status file from before the window colours (or before the highlight
// alone) ends its "[display]" where they would stand: "EOF" follows, which is
// no colour. The colours the file does not give stay as they are.
TEST(CalFileReader, OldStatusFileWithoutWindowColours) {
    for (int dropped : {3, 1}) {
        SCOPED_TRACE(std::to_string(dropped) + " colours dropped");
        AppFixture source, target;
        FillState(source.s, kDefaultPoints, 0, false);
        // Colours of the file other than the defaults, to tell them apart.
        source.s.colourScheme.ColBackground = 0x111111;
        source.s.colourScheme.ColHighlight = 0x222222;
        InitialiseDefaults(target.s, target.services);
        const ColourScheme defaults = target.s.colourScheme;
        std::vector<std::string> lines = Lines(WithoutTextCheck(StatusFileText(source.s)));
        ASSERT_EQ(lines.back(), "\"EOF\"");
        // The colours are the section's lines 19 to 21, the highlight last.
        const int display =
            int(std::find(lines.begin(), lines.end(), "\"[display]\"") - lines.begin());
        ASSERT_EQ(SectionEnd(lines, display), int(lines.size()) - 1);
        lines.erase(lines.begin() + display + 19 + (3 - dropped), lines.end() - 1);
        ASSERT_EQ(ReadCalStatusFile(target.s, target.services, JoinLines(lines)),
                  LoadOutcome::Loaded);
        const ColourScheme& col = target.s.colourScheme;
        const ColourScheme& given = source.s.colourScheme;
        EXPECT_EQ(col.ColBackground, dropped == 3 ? defaults.ColBackground : given.ColBackground);
        EXPECT_EQ(col.ColButton, dropped == 3 ? defaults.ColButton : given.ColButton);
        EXPECT_EQ(col.ColHighlight, defaults.ColHighlight);
        EXPECT_EQ(col.ColGrid, given.ColGrid);
        EXPECT_TRUE(target.s.display.ShowAxisValues);
        EXPECT_TRUE(target.host.messages.empty());
    }
}

// A calibration file that gives its terms without their back-up, loaded
// over a calibration with a back-up of its own (interpolated, on another
// plan), is backed up by its own plan and terms: never the back-up of the
// calibration in force before, which a later plan would interpolate. A file
// with its back-up loads that; a status file, which carries no calibration,
// leaves the back-up in force as it was.
TEST(CalFileReader, ACalibrationWithoutItsBackupIsItsOwnBackup) {
    struct Case {
        const char* what;
        std::function<void(Edited&)> edit;
        bool own;
    };
    const Case cases[] = {
        {"the section taken out",
         [](Edited& e) {
             e.lines.erase(e.lines.begin() + e.Find("\"[interpolation]\""),
                           e.lines.begin() + e.Find("\"[calkit]\""));
         },
         true},
        // Written before the highlight colour existed: "[display]" uses the
        // header up in its place.
        {"the header used up in place of the highlight colour",
         [](Edited& e) {
             const int display = e.Find("\"[display]\"");
             e.lines.erase(e.lines.begin() + display + 21,
                           e.lines.begin() + SectionEnd(e.lines, display));
         },
         true},
        {"the section in place", [](Edited&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edited e;
        FillState(e.s, 7, 3, false);
        c.edit(e);
        ASSERT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
        EXPECT_EQ(e.s.sweepPlan.NumPoints, 5);
        EXPECT_EQ(IsOwnBackup(e.s), c.own);
        EXPECT_EQ(e.s.calKit.Port[2].KitName, "N-type");
        if (!c.own) {
            // The file's own back-up: five points from 300 kHz.
            EXPECT_TRUE(e.s.calibration.CalInterpolated);
            EXPECT_EQ(e.s.calibration.BackupPoints, 5);
            EXPECT_EQ(e.s.calibration.BackupStart, 3e5);
        }
    }

    AppFixture source, target;
    FillState(source.s, 5, 5, false);
    FillState(target.s, 5, 3, false);
    const CalibrationState before = target.s.calibration;
    ASSERT_EQ(ReadCalStatusFile(target.s, target.services, StatusFileText(source.s)),
              LoadOutcome::Loaded);
    EXPECT_TRUE(target.s.calibration.CalInterpolated);
    EXPECT_EQ(target.s.calibration.BackupPoints, before.BackupPoints);
    EXPECT_EQ(target.s.calibration.BackupStart, before.BackupStart);
}

// Every calibration file that loads saves into one that loads to the same
// state, also where its plan is odd: where the file holds no back-up, its
// plan becomes one, and is refused where a back-up read from a file would
// be (points closer than 1 Hz), at its exact boundary.
TEST(CalFileReader, OddPlansLoadedSaveIntoFilesThatLoadTheSame) {
    struct Case {
        const char* what;
        int points;
        double start, stop, step; // Hz
        bool loadsAsItsOwnBackup;
    };
    const Case cases[] = {
        {"stop below start, no step", 3, 1e6, 30e3, 0, false},
        {"start 100 Hz, no stop, no step", 3, 100, 0, 0, false},
        {"points 0.999 Hz apart", 5, 1e6, 2e6, 0.999, false},
        {"points 1 Hz apart", 5, 1e6, 2e6, 1, true},
        {"stop below start, a step", 3, 1e6, 30e3, 2.5e6, true},
        {"a step the span does not give", 5, 1, 2, 3, true},
        {"two points, a step past the stop", 2, 6e9, 300e3, 6e9, true},
    };
    for (const AppFlavour flavour : {AppFlavour::Desktop, AppFlavour::Server})
        for (const Case& c : cases)
            for (const bool withBackup : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (withBackup ? ", its back-up kept" : "") +
                             (flavour == AppFlavour::Server ? ", library" : ""));
                AppFixture source;
                FillState(source.s, c.points, 3, false);
                SweepPlan& p = source.s.sweepPlan;
                p.StartFreq = c.start;
                p.StopFreq = c.stop;
                p.StepFreq = c.step;
                std::vector<std::string> lines =
                    Lines(WithoutTextCheck(CalFileText(source.s, flavour)));
                const auto find = [&](const std::string& line) {
                    return std::find(lines.begin(), lines.end(), line);
                };
                if (!withBackup) lines.erase(find("\"[interpolation]\""), find("\"[calkit]\""));
                AppFixture first, second;
                const LoadOutcome loaded =
                    ReadCalStatusFile(first.s, first.services, JoinLines(lines), flavour);
                if (!withBackup && !c.loadsAsItsOwnBackup) {
                    EXPECT_NE(loaded, LoadOutcome::Loaded);
                    if (flavour == AppFlavour::Desktop) {
                        EXPECT_EQ(first.LastMessage(), "Not a Valid Cal File (the points of its "
                                                       "plan are less than 1 Hz apart)");
                    }
                    continue;
                }
                ASSERT_EQ(loaded, LoadOutcome::Loaded) << first.LastMessage();
                const std::string saved = CalFileText(first.s, flavour);
                ASSERT_EQ(ReadCalStatusFile(second.s, second.services, saved, flavour),
                          LoadOutcome::Loaded)
                    << second.LastMessage();
                EXPECT_EQ(RecordsDigest(second.s), RecordsDigest(first.s));
                EXPECT_EQ(FirstDifference(CalFileText(second.s, flavour), saved), "");
            }
}

TEST(CalFileReader, Port1ShortOpenItemEofKeepsPort2Flags) {
    Edited e;
    e.s.calKit.Port[2].ShortOpenDataOn = e.s.calKit.Port[2].ShortOpenDataAvail = true;
    e.s.calKit.Port[1].ShortOpenDataOn = true;
    e.s.windows.CalKitForm.Check.at(5) = 1;
    ASSERT_EQ(e.lines.back(), "\"EOF\"");
    ASSERT_EQ(e.Load(), LoadOutcome::Loaded);
    EXPECT_FALSE(e.s.calKit.Port[1].ShortOpenDataOn);
    EXPECT_TRUE(e.s.calKit.Port[2].ShortOpenDataOn);
    EXPECT_TRUE(e.s.calKit.Port[2].ShortOpenDataAvail);
    EXPECT_EQ(e.s.windows.CalKitForm.Check.at(5), 1);
}

TEST(CalFileReader, NoSpanIsRefusedBeforeTheApplyPhase) {
    Edited e;
    e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,2000000,2000000,0";
    const std::string before = RecordsDigest(e.s);
    EXPECT_EQ(e.Load(), LoadOutcome::Failed);
    EXPECT_EQ(e.LastMessage(), "Not a Valid Cal File (Division by zero)");
    EXPECT_EQ(e.host.messages.back().caption, "Load Cal");
    EXPECT_EQ(RecordsDigest(e.s), before);
    EXPECT_TRUE(e.services.calls.empty());
}

// Earlier builds saved a CW plan with its stop at its start: five points
// 10 Hz apart at 1.5 MHz. Its time axis is that of its points, as a file
// saved with the stop at the last point gives.
TEST(CalFileReader, ACWPlanWhoseStopIsItsStartLoads) {
    for (const AppFlavour flavour : {AppFlavour::Desktop, AppFlavour::Server}) {
        SCOPED_TRACE(flavour == AppFlavour::Server ? "library" : "desktop");
        Edited cw, last;
        const int plan = cw.Find("\"[sweepplan]\"") + 1;
        cw.lines[plan] = "5,1000,16,1500000,1500000,10";
        last.lines[plan] = "5,1000,16,1500000,1500040,10";
        ASSERT_EQ(ReadCalStatusFile(cw.s, cw.services, JoinLines(cw.lines), flavour),
                  LoadOutcome::Loaded)
            << cw.LastMessage();
        ASSERT_EQ(ReadCalStatusFile(last.s, last.services, JoinLines(last.lines), flavour),
                  LoadOutcome::Loaded)
            << last.LastMessage();
        const SweepPlan& p = cw.s.sweepPlan;
        EXPECT_TRUE(p.CWMode);
        EXPECT_EQ(p.NumPoints, 5);
        EXPECT_DOUBLE_EQ(p.StartFreq, 1.5e6);
        EXPECT_DOUBLE_EQ(p.StopFreq, 1.5e6);
        EXPECT_DOUBLE_EQ(p.StepFreq, 10);
        const TimeDomainSettings& t = cw.s.timeDomain;
        EXPECT_TRUE(std::isfinite(t.TdSpan) && t.TdSpan > 0) << t.TdSpan;
        EXPECT_EQ(t.TdSpan, last.s.timeDomain.TdSpan);
        EXPECT_EQ(t.TdStep, last.s.timeDomain.TdStep);
        // The file's terms and traces are those loaded.
        AppFixture source;
        FillState(source.s, 5, 5, false);
        EXPECT_EQ(cw.s.errorTerms.EdfRe[4], source.s.errorTerms.EdfRe[4]);
        EXPECT_EQ(cw.s.errorTerms.EtrIm[0], source.s.errorTerms.EtrIm[0]);
        EXPECT_EQ(cw.s.measured.CorrS21Re[2], source.s.measured.CorrS21Re[2]);
    }
}

} // namespace
} // namespace vesk::test

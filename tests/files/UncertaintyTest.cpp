/*
 * Tests how uncertainty tables are read and looked up, using one text that holds two reflection
 * blocks and one transmission block. ReadUncertaintyText fills the instrument or the reference
 * tables, depending on the kind it is given. Each lookup scans only its own table's blocks, in
 * order, and answers from the first block whose magnitude and frequency ranges, ends included,
 * hold the point. The loaders take their file from the fixture host's queued answers, and the host
 * records the messages that report each failure.
 */
#include "FilesTestSupport.h"

#include "files/Uncertainty.h"

#include "core/Errors.h"
#include "core/records/FilesState.h"
#include "core/saveload/FileErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk::test {
namespace {

// Linear magnitude of a value of x dB.
double FromDb(double x) {
    return std::pow(10.0, x / 20);
}

const char* kTwoKinds = "Uncertainty of this instrument, 2026\r\n"
                        "[REFLECTION]\r\n"
                        "[RANGEDB]\r\n"
                        "-40, 0\r\n"
                        "[FREQ]\r\n"
                        "0.3, 3000\r\n"
                        "[MAGDB]\r\n"
                        "[POLY]\r\n"
                        "0.05, 0.002, 0.0001\r\n"
                        "[PHASE]\r\n"
                        "0.5, 0.02, 0.001\r\n"
                        "\r\n"
                        "comment, with commas\r\n"
                        "[REFLECTION]\r\n"
                        "[RANGEDB]\r\n"
                        "-60, 0\r\n"
                        "[FREQ]\r\n"
                        "0.3 , 6000\r\n"
                        "[MAGDB]\r\n"
                        "0.7\r\n"
                        "[PHASE]\r\n"
                        "4\r\n"
                        "[TRANSMISSION]\r\n"
                        "[RANGEDB]\r\n"
                        "-80, 10\r\n"
                        "[FREQ]\r\n"
                        "0.3, 6000\r\n"
                        "[MAGDB]\r\n"
                        "n/a\r\n"
                        "[PHASE]\r\n"
                        "2.5\r\n";

class UncertaintyTest : public FilesFixture {
protected:
    // Shortcut to the session's uncertainty tables, which the loaders and the lookups share.
    UncertaintyTables& T() { return s->files.Uncertainty; }
};

TEST_F(UncertaintyTest, LookupsTakeTheFirstMatchingBlockBoundsIncluded) {
    ReadUncertaintyText(kTwoKinds, T(), UncertaintyKind::Instrument);
    // The comment line between the reflection blocks does not break the count, and transmission
    // blocks are counted apart.
    ASSERT_EQ(T().InstReflCount, 2);
    ASSERT_EQ(T().InstTransCount, 1);
    struct Case {
        const char* name;
        bool transmission;
        double f, db, mag, ph;
    };
    // The POLY coefficients are applied to the absolute dB value: at -20 dB the magnitude is 0.05
    // + 0.04 + 0.04 = 0.13 and the phase 0.5 + 0.4 + 0.4 = 1.3.
    const double x = 20; // |-20 dB|
    // At 4e9 Hz or at -50 dB the first block misses, so the second answers; at -61 dB or at 6.1e9
    // Hz nothing matches and the result is 200 and 360.
    const std::vector<Case> cases = {
        {"poly block", false, 1e9, -20, 0.05 + 0.002 * x + 0.0001 * x * x,
         0.5 + 0.02 * x + 0.001 * x * x},
        {"lowest frequency bound", false, 0.3e6, -20, 0.05 + 0.002 * x + 0.0001 * x * x,
         0.5 + 0.02 * x + 0.001 * x * x},
        {"upper frequency bound", false, 3e9, 0, 0.05, 0.5},
        {"second block above the first's range", false, 4e9, -20, 0.7, 4},
        {"second block below the first's magnitudes", false, 1e9, -50, 0.7, 4},
        {"outside every block", false, 1e9, -61, 200, 360},
        {"above every frequency", false, 6.1e9, -20, 200, 360},
        {"text magnitude reads as 0", true, 1e9, -30, 0, 2.5},
        {"top magnitude bound", true, 1e9, 10, 0, 2.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to -1, so an output that the lookup never writes fails the checks.
        float mag = -1, ph = -1;
        const double m = c.db == 0 ? 1.0 : FromDb(c.db);
        // The expected values depend only on the dB, so reflection puts the point on the negative
        // real axis and transmission puts it on the imaginary axis.
        if (c.transmission)
            InstTransUncert(T(), c.f, 0, m, mag, ph);
        else
            InstReflUncert(T(), c.f, -m, 0, mag, ph);
        EXPECT_NEAR(mag, c.mag, 1e-5);
        EXPECT_NEAR(ph, c.ph, 1e-4);
    }
    // Empty tables: the reference ones have no block yet.
    float mag, ph;
    // This test never fills the reference tables, so the result is the same 200 and 360 as a miss.
    RefReflUncert(T(), 1e9, 0.1, 0, mag, ph);
    EXPECT_EQ(mag, 200);
    EXPECT_EQ(ph, 360);
}

TEST_F(UncertaintyTest, EachTableIsScannedByItsOwnCount) {
    // The Reference kind fills only the reference tables, so the instrument counts stay zero.
    ReadUncertaintyText(kTwoKinds, T(), UncertaintyKind::Reference);
    // A later file of reflection blocks only: one block replaces entry 1, the
    // transmission table stays, the stale entry 2 is no longer scanned.
    ReadUncertaintyText("[REFLECTION]\n[RANGEDB]\n-10,0\n[FREQ]\n1,2\n[MAGDB]\n1\n[PHASE]\n9\n",
                        T(), UncertaintyKind::Reference);
    EXPECT_EQ(T().RefReflCount, 1);
    EXPECT_EQ(T().RefTransCount, 1);
    EXPECT_EQ(T().InstReflCount, 0);
    float mag, ph;
    // The stale second block from the first file would match 4e9 Hz, but a count of 1 limits the
    // scan to the new 1 to 2 MHz block.
    RefReflUncert(T(), 4e9, 0.1, 0, mag, ph);
    EXPECT_EQ(mag, 200);
    RefTransUncert(T(), 1e9, 0.1, 0, mag, ph);
    EXPECT_EQ(ph, 2.5f);
}

TEST_F(UncertaintyTest, LoaderReportsDamagedFilesAndKeepsEarlierBlocks) {
    const std::string block = "[TRANSMISSION]\n[RANGEDB]\n-10,0\n[FREQ]\n1,2\n[MAGDB]\n1\n"
                              "[PHASE]\n9\n";
    struct Case {
        std::string name, text, message, caption;
        MsgIcon icon;
        int transCount;
    };
    std::string twentyOne;
    for (int i = 0; i < 21; ++i)
        twentyOne += block;
    // Each damaged file keeps the blocks read before the damage, at most 20 of them. Each failure
    // clears both the loaded flag and the highlight.
    const std::vector<Case> cases = {
        {"missing tag", block + "[TRANSMISSION]\n[FREQ]\n1,2\n",
         "Error reading uncertainty file. Check file content. Unable to continue.", "",
         MsgIcon::None, 1},
        {"ends inside a block", block + "[TRANSMISSION]\n[RANGEDB]\n-10,0\n[FREQ]\n",
         "Input past end of file", "Load uncertainty", MsgIcon::Exclamation, 1},
        {"21st block", twentyOne, "Subscript out of range", "Load uncertainty",
         MsgIcon::Exclamation, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        // Set first, so that the loader clearing it can be seen.
        T().InstTableLoaded = true;
        host.fileAnswers.push_back(WriteFile("u.dat", c.text));
        LoadUncertainty(*s);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.message);
        EXPECT_EQ(host.messages[0].caption, c.caption);
        EXPECT_EQ(host.messages[0].icon, c.icon);
        EXPECT_EQ(T().InstTransCount, c.transCount);
        EXPECT_FALSE(T().InstTableLoaded);
        EXPECT_FALSE(T().Command1Highlighted);
    }

    // A file that cannot be opened, or a cancel, leaves the flag as it was.
    host.messages.clear();
    T().InstTableLoaded = true;
    host.fileAnswers.push_back(PathOf("absent.dat"));
    LoadUncertainty(*s);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Cannot read " + ShownFileName(PathOf("absent.dat")) + ": File not found");
    // Nothing is queued for this call, so it stands for the cancel: no new message, and the flag
    // stays set.
    LoadUncertainty(*s);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(T().InstTableLoaded);

    // A complete load sets the flag and highlights the loader's button.
    host.fileAnswers.push_back(WriteFile("ok.dat", kTwoKinds));
    LoadUncertainty(*s);
    EXPECT_TRUE(T().InstTableLoaded);
    EXPECT_TRUE(T().Command1Highlighted);
    host.fileAnswers.push_back(PathOf("absent.dat"));
    LoadRefUncertainty(*s);
    EXPECT_EQ(host.messages.back().caption, "Load Ref uncertainty");
    // ok.dat was written by the load above.
    host.fileAnswers.push_back(PathOf("ok.dat"));
    LoadRefUncertainty(*s);
    EXPECT_TRUE(T().Command2Highlighted);
    EXPECT_EQ(T().RefReflCount, 2);
}

} // namespace
} // namespace vesk::test

// The Demo folder the build writes next to the program: complete, in the
// demo data format, and exactly what a recording from the same seed gives.

#include "DemoRecorder.h"

#include "instrument/Demo.h"
#include "support/HandEdited.h"
#include "support/Leftovers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vesk::test {
namespace {

const std::string kDemoDir = std::string(VESK_PROGRAM_DIR) + "/Demo";

// A recording's scratch folder goes with this program's processes when a
// test is killed mid-recording (its time limit, a kill of the run).
void NameScratchFolder(const std::string& folder, bool made) {
    if (made)
        RemoveWhenKilled(folder);
    else
        Forget(folder);
}
const bool kScratchFoldersNamed = [] {
    WatchScratchFolders(NameScratchFolder);
    return true;
}();

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

// The values of a demo data file; fails the test on anything but decimal
// numbers 0 to 255 separated by commas, with lines ended by CR LF.
std::vector<int> Values(const std::string& name, const std::string& text) {
    std::vector<int> values;
    int value = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 255) {
                ADD_FAILURE() << name << ": value above 255 at " << i;
                return {};
            }
            continue;
        }
        const bool lineEnd = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        if ((c != ',' && !lineEnd) || value < 0) {
            ADD_FAILURE() << name << ": unexpected character at " << i;
            return {};
        }
        values.push_back(value);
        value = -1;
        if (lineEnd) ++i;
    }
    if (value >= 0 || text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        ADD_FAILURE() << name << ": does not end with a line end";
    return values;
}

class DemoFolder : public ::testing::Test {
protected:
    // One recording for the whole suite: it takes a moment.
    static const DemoFiles& Recorded() {
        static const DemoFiles files = RecordDemoFolder(VESK_DEMO_SEED);
        return files;
    }
};

TEST_F(DemoFolder, TheBuildsFolderIsTheRecordingOfItsSeed) {
    const DemoFiles& files = Recorded();
    const std::vector<std::string> names = DemoFileNames();
    ASSERT_EQ(names.size(), 2u + 4u * 12u);
    EXPECT_EQ(files.size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const auto it = files.find(name);
        ASSERT_NE(it, files.end());
        const std::string path = kDemoDir + "/" + name;
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        // Byte for byte: the same seed gives the same folder.
        EXPECT_TRUE(ReadFile(path) == it->second);
    }
}

// What a recording told its watcher: the folder, made or removed, and
// whether it was there then.
struct ScratchEvent {
    std::string folder;
    bool made, there;
};
std::vector<ScratchEvent> gScratchEvents;

// The scratch folder is named from before its first file until after it
// has gone, so a kill at any moment of a recording leaves it to the remover.
TEST_F(DemoFolder, ARecordingsScratchFolderIsNamedWhileItIsThere) {
    gScratchEvents.clear();
    WatchScratchFolders([](const std::string& folder, bool made) {
        std::error_code ec;
        const bool there = std::filesystem::is_directory(folder, ec);
        const bool empty = there && std::filesystem::is_empty(folder, ec);
        // Made: there and still empty; removed: no longer there.
        gScratchEvents.push_back({folder, made, made ? there && empty : there});
        NameScratchFolder(folder, made);
    });
    RecordDemoFolder(VESK_DEMO_SEED);
    WatchScratchFolders(NameScratchFolder);
    ASSERT_EQ(gScratchEvents.size(), 2u);
    const std::filesystem::path folder = gScratchEvents[0].folder;
    EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(folder.filename().string().rfind("vesk-record-demo-", 0), 0u) << folder;
    EXPECT_TRUE(gScratchEvents[0].made);
    EXPECT_TRUE(gScratchEvents[0].there) << "not named before its first file";
    EXPECT_EQ(gScratchEvents[1].folder, folder.string());
    EXPECT_FALSE(gScratchEvents[1].made);
    EXPECT_FALSE(gScratchEvents[1].there) << "forgotten before it was removed";
}

// Beside the demonstrations, the sample uncertainty file the user's guide
// describes, as the tree holds it.
TEST(DemoFolderSample, TheUncertaintySampleLiesBesideTheDemonstrations) {
    const std::string sample = kDemoDir + "/Uncertainty-sample.dat";
    ASSERT_TRUE(std::filesystem::is_regular_file(sample));
    const std::string own = ReadFile(std::string(VESK_SOURCE_DIR) + "/docs/Uncertainty-sample.dat");
    EXPECT_FALSE(own.empty());
    EXPECT_TRUE(ReadFile(sample) == own);
}

TEST_F(DemoFolder, FilesHoldTheRepliesInTheDemoDataFormat) {
    const DemoFiles& files = Recorded();
    EXPECT_EQ(files.at(kDemoVersionFile), "49,46,55\r\n"); // "1.7"

    // The start-up reads four VCO tables of 128 three-byte entries, 129
    // level records of 180 bytes, 70 compression blocks of 100 bytes, 101
    // correction records of 16 bytes and 15 identity blocks of 11 bytes.
    const std::vector<int> eeprom = Values(kDemoEepromFile, files.at(kDemoEepromFile));
    EXPECT_EQ(eeprom.size(), 512u * 3 + 129u * 180 + 70u * 100 + 101u * 16 + 15u * 11);

    for (int set = 1; set <= 4; ++set) {
        const Demonstration& d = DemonstrationFor(set);
        for (int bw = 0; bw <= 10; ++bw) {
            const std::string name = DemoSweepFileName(set, bw);
            SCOPED_TRACE(name);
            const std::vector<int> v = Values(name, files.at(name));
            EXPECT_EQ(v.size(), std::size_t(kDemoSweepsPerFile) * std::size_t(d.points) * 64u);
        }
        const std::string cal = files.at("DefCal" + std::to_string(set) + ".cal");
        EXPECT_EQ(cal.rfind("\"calfile04\"\r\n\"[textcheck]\"\r\n", 0), 0u);
        EXPECT_EQ(WithoutTextCheck(cal).rfind("\"calfile04\"\r\n\"[sweepplan]\"\r\n", 0), 0u);
        EXPECT_EQ(cal.compare(cal.size() - 7, 7, "\"EOF\"\r\n"), 0);
    }
}

TEST_F(DemoFolder, TheSeedChangesTheNoiseAlone) {
    const DemoFiles& one = Recorded();
    const DemoFiles other = RecordDemoFolder(VESK_DEMO_SEED + 1);
    EXPECT_EQ(other.at(kDemoEepromFile), one.at(kDemoEepromFile));
    EXPECT_EQ(other.at(kDemoVersionFile), one.at(kDemoVersionFile));
    for (int set = 1; set <= 4; ++set)
        EXPECT_NE(other.at(DemoSweepFileName(set, 4)), one.at(DemoSweepFileName(set, 4)));
}

TEST(DemoPlans, StartAboveTheRawSampleRangeAndOnlyTheLineIsInTheTimeDomain) {
    for (int set = 1; set <= 4; ++set) {
        const Demonstration& d = DemonstrationFor(set);
        SCOPED_TRACE(d.device);
        // The demo answers no raw sample blocks (points at or below 900 kHz).
        EXPECT_GT(d.startHz, 900e3);
        EXPECT_LE(d.StopHz(), 6.02e9);
        bool td = false;
        for (const DemoChannel& c : d.channels)
            td = td || std::string(c.format) == "TD";
        EXPECT_EQ(td, set == 4);
        if (td) {
            // The transform wants a harmonic plan of 512 to 4096 points.
            EXPECT_EQ(d.startHz, d.stepHz);
            EXPECT_TRUE(d.points == 512 || d.points == 1024);
        }
    }
    EXPECT_THROW(DemonstrationFor(0), std::out_of_range);
    EXPECT_THROW(DemonstrationFor(5), std::out_of_range);
}

} // namespace
} // namespace vesk::test

// The Demo folder the build writes next to the program: complete, in the
// demo data format, and exactly what a recording from the same seed gives.

#include "DemoRecorder.h"

#include "instrument/Demo.h"
#include "support/HandEdited.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vesk::test {
namespace {

const std::string kDemoDir = std::string(VESK_PROGRAM_DIR) + "/Demo";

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

// Saving by way of a temporary file, the removal of temporaries left by an
// interrupted save, and the limits of numbers in files.
#include "core/FileReplace.h"
#include "core/FileValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

namespace fs = std::filesystem;

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vesk_filereplace_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

TEST_F(SaveFolder, ReplacesTheFileAndLeavesNoTemporary) {
    Write("DefCal.cal", "old");
    EXPECT_EQ(ReplaceFileContents(Path("DefCal.cal"), "new state"), 0);
    EXPECT_EQ(Read("DefCal.cal"), "new state");
    EXPECT_EQ(Names(), std::set<std::string>{"DefCal.cal"});
    const std::string prefix = Path("a.kit") + ".vesk-save-" + std::to_string(::getpid()) + "-";
    const std::string first = SaveTempPath(Path("a.kit")), second = SaveTempPath(Path("a.kit"));
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_EQ(second.rfind(prefix, 0), 0u) << second;
    EXPECT_NE(first, second);
}

// Two threads saving one file at once, each its own text: every save
// succeeds, the file is always one whole text, and no temporary is left.
TEST_F(SaveFolder, TwoSavesOfOneFileAtOnceLeaveOneWholeVersion) {
    const std::string texts[2] = {std::string(200000, 'a'), std::string(150000, 'b')};
    std::atomic<int> failures{0};
    auto saver = [&](int which) {
        for (int round = 0; round < 100; ++round)
            if (ReplaceFileContents(Path("DefCal.cal"), texts[which]) != 0) ++failures;
    };
    std::thread a(saver, 0), b(saver, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    const std::string last = Read("DefCal.cal");
    EXPECT_TRUE(last == texts[0] || last == texts[1]) << last.size() << " bytes";
    EXPECT_EQ(Names(), std::set<std::string>{"DefCal.cal"});
}

TEST_F(SaveFolder, AFailedSaveKeepsTheOldFileAndRemovesItsTemporary) {
    Write("DefCal.cal", "old");
    fs::create_directory(dir / "Busy.cal"); // the rename over a folder fails
    EXPECT_NE(ReplaceFileContents(Path("Busy.cal"), "text"), 0);
    EXPECT_EQ(ReplaceFileContents(Path("none/DefCal.cal"), "x"), ENOENT);
    EXPECT_EQ(ReplaceFileContents(Path("") + "/", "x"), EISDIR);
    EXPECT_EQ(Names(), (std::set<std::string>{"Busy.cal", "DefCal.cal"}));
    EXPECT_EQ(Read("DefCal.cal"), "old");
}

TEST_F(SaveFolder, StaleTemporariesAreRemovedAndNothingElse) {
    // A process id above any the kernel hands out: that saver has gone.
    const std::string gone = ".vesk-save-2147483000";
    const std::string own = ".vesk-save-" + std::to_string(::getpid());
    const std::string running = ".vesk-save-1"; // init runs as long as the system does
    const std::vector<std::string> notOurs = {
        "DefCal.cal",          "notes.tmp12",           "x.vesk-save-",
        "y.vesk-save-12z",     ".vesk-save-5",          "z.vesk-save-99999999999",
        "c.cal.vesk-save-12-", "d.cal.vesk-save-12-3x", "e.cal.vesk-save--3"};
    for (const std::string& name : notOurs)
        Write(name, "text");
    auto writeTemporaries = [&] {
        // Names as this version writes them (with a count) and as earlier ones did.
        for (const std::string& name : std::vector<std::string>{
                 "DefCal.cal" + gone, "m.kit" + gone + "-17", "a.kit" + own, "n.kit" + own + "-4",
                 "b.sta" + running, "o.sta" + running + "-9"})
            Write(name, "text");
    };
    writeTemporaries();
    fs::create_directory(dir / ("folder" + gone));
    std::set<std::string> kept(notOurs.begin(), notOurs.end());
    kept.insert({"b.sta" + running, "o.sta" + running + "-9", "folder" + gone});

    // While running, another thread of ours may be saving: only ended savers' go.
    EXPECT_EQ(RemoveStaleSaveFiles(dir.string(), OwnSaves::Keep), 2);
    std::set<std::string> keptWithOurs = kept;
    keptWithOurs.insert({"a.kit" + own, "n.kit" + own + "-4"});
    EXPECT_EQ(Names(), keptWithOurs);

    writeTemporaries();
    EXPECT_EQ(RemoveStaleSaveFiles(dir.string()), 4);
    EXPECT_EQ(Names(), kept);
    EXPECT_EQ(RemoveStaleSaveFiles(Path("missing")), 0);
}

TEST(FileValues, WritersKeepNumbersWithinWhatReadersAccept) {
    const double dmax = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FileDouble(dmax), kFileDoubleLimit);
    EXPECT_EQ(FileDouble(-inf), -kFileDoubleLimit);
    EXPECT_EQ(FileDouble(nan), 0);
    for (double v : {0.0, -0.0, DBL_MIN, 4.9e-324, -1e30, 123.5})
        EXPECT_EQ(FileDouble(v), v);
    EXPECT_TRUE(std::signbit(FileDouble(-0.0)));
    EXPECT_EQ(FileSingle(FLT_MAX), float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(-std::numeric_limits<float>::infinity()), -float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    for (float v : {0.0f, FLT_MIN, 1.4e-45f, -2.5f})
        EXPECT_EQ(FileSingle(v), v);
    EXPECT_TRUE(SaneDouble(FileDouble(dmax)));
    EXPECT_TRUE(SaneSingle(FileSingle(FLT_MAX)));
    EXPECT_FALSE(SaneDouble(nan));
    EXPECT_FALSE(SaneSingle(std::numeric_limits<float>::quiet_NaN()));
}

TEST(FileValues, TablesRiseByAtLeastOneHertzOnceTheyHoldData) {
    using Table = std::array<StandardTableRow, kStandardTableRows>;
    Table good{};
    for (int r = 0; r < kStandardTableRows; ++r)
        good[r] = {300e3 + 30e6 * r, 0.5f, -0.5f};
    EXPECT_TRUE(SaneTable(good));
    EXPECT_TRUE(SaneTable(Table{})); // never filled
    struct Case {
        const char* what;
        int row;
        double freq;
        float re;
    };
    const Case cases[] = {
        {"equal rows", 7, good[6].Freq, 0.5f},
        {"falling rows", 7, good[6].Freq - 1, 0.5f},
        {"half a hertz apart", 7, good[6].Freq + 0.5, 0.5f},
        {"1e303 MHz in hertz", 200, std::numeric_limits<double>::infinity(), 0.5f},
        {"1e293 MHz", 200, 1e299, 0.5f},
        {"beyond 1 THz", 200, 1.1e12, 0.5f},
        {"a negative frequency", 0, -1, 0.5f},
        {"a value beyond the single limit", 3, good[3].Freq, 1e20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = good;
        t[c.row].Freq = c.freq;
        t[c.row].Re = c.re;
        EXPECT_FALSE(SaneTable(t));
    }
    Table nearZero = good;
    nearZero[0].Freq = 0;
    nearZero[1].Freq = 1e-300; // two rows 1e-300 Hz apart
    EXPECT_FALSE(SaneTable(nearZero));
    std::array<ThruTableRow, kStandardTableRows> thru{};
    EXPECT_TRUE(SaneTable(thru));
    thru[0].Freq = 1e6;
    EXPECT_FALSE(SaneTable(thru)); // data in the first row only: the next rows fall
}

} // namespace
} // namespace vesk

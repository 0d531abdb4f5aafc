// EEPROM back-up and restore end to end against the virtual instrument: the
// file written, the round trip, and the files and link faults that must stop
// the restore before it writes a byte.

#include "service/EepromBackup.h"
#include "siggen/SigGenBench.h"

#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/saveload/FileErrors.h"
#include "siggen/SigGenState.h"
#include "sim/FactoryEeprom.h"
#include "support/FullDisk.h"
#include "support/SaveMark.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace vesk::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kInvalid = "Invalid data or file. Aborting.";

void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class EepromBackupTest : public ::testing::Test {
protected:
    EepromBackupTest() {
        b.session.paths.DiagnosticDir = dir.str();
        b.session.paths.DiagnosticPath = dir.str() + "/";
    }
    // Backs up into `name`; answers Yes to the question.
    void BackUp(const std::string& name) {
        b.host.fileAnswers.push_back(name);
        EepromBk_BackUp(b.session, b.session.sigGen.EepromBk);
    }
    // Restores from `name` ("" cancels the dialog), answering Yes twice.
    void Restore(const std::string& name) {
        b.host.fileAnswers.push_back(name);
        EepromRest_Start(b.session, b.session.sigGen.EepromRest);
    }
    std::string FactoryFile() {
        const std::string path = dir.File("factory.bak");
        BackUp(path);
        b.host.messages.clear();
        return path;
    }

    SimBench b;
    TempDir dir;
};

TEST_F(EepromBackupTest, BackUpWritesEveryByteEightToALine) {
    const EepromImage factory = b.vi.Eeprom();
    const std::string path = dir.File("unit.bak");
    BackUp(path);

    EXPECT_THAT(b.host.MessageTexts(),
                ElementsAre("This will create a copy of EEPROM data to your hard disk. Continue?"));
    EXPECT_EQ(b.CommandsStartingWith("P"), 1024);
    EXPECT_FALSE(b.host.WindowVisible(kEepromBk));
    // The bar moves every fifth block, last at block 1020.
    EXPECT_EQ(b.session.sigGen.EepromBk.ProgressBar1, 99);

    const std::string text = ReadAll(path);
    EXPECT_EQ(text, EepromBackupText(factory));
    // Line 0: identity record 1 starts "VK24-10-", each value " v " and CR LF.
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), " 86  75  50  52  45  49  48  45 \r\n");
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 8192u);
    const auto parsed = ParseEepromBackup(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, factory);
}

TEST_F(EepromBackupTest, RestoreOfABackUpGivesTheInstrumentItsEepromBack) {
    const EepromImage factory = b.vi.Eeprom();
    const std::string path = FactoryFile();

    // Something else gets into the EEPROM meanwhile, with a valid checksum.
    auto& eeprom = b.vi.Eeprom();
    for (int a = 0; a < 65535; a += 7)
        eeprom[static_cast<std::size_t>(a)] ^= 0x5A;
    eeprom[65535] = sim::EepromChecksum(eeprom);
    ASSERT_NE(b.vi.Eeprom(), factory);

    b.vi.ClearLogs();
    Restore(path);
    EXPECT_THAT(b.host.MessageTexts(),
                ElementsAre("This will restore the EEPROM data in your VNA from data in your hard "
                            "disk. Continue?",
                            "Data appears valid. Writing to EEPROM will take several minutes. Are "
                            "you sure you want to continue?"));
    EXPECT_EQ(b.CommandsStartingWith("EE"), 1024);
    EXPECT_EQ(b.vi.Eeprom(), factory);
    EXPECT_FALSE(b.session.sigGen.EepromRest.Writing);
    EXPECT_EQ(b.session.sigGen.EepromRest.ProgressBar1, 99);
    EXPECT_FALSE(b.host.WindowVisible(kEepromRest));
    EXPECT_THAT(b.vi.Anomalies(), IsEmpty());
}

TEST_F(EepromBackupTest, ADamagedFileIsRefusedBeforeAnythingIsWritten) {
    const std::string good = ReadAll(FactoryFile());
    const std::size_t firstValue = good.find("86"); // address 0, "V"
    struct Case {
        const char* what;
        std::string text;
    };
    std::string oneChanged = good;
    oneChanged.replace(firstValue, 2, "87");
    std::string outOfByteRange = good; // 86 + 256 keeps the checksum
    outOfByteRange.replace(firstValue, 2, "342");
    std::string notWhole = good;
    notWhole.replace(firstValue, 2, "86.5");
    std::string garbage = good;
    garbage.replace(firstValue, 2, "8x");
    const std::string truncated = good.substr(0, good.rfind(' ', good.size() - 5)); // 65535 values
    // Identity record 2 holding "1E+20" where the serial's digits go, with
    // its checksum set right: the serial would overflow every reader.
    EepromImage hostile = *ParseEepromBackup(good);
    const std::string serial = "1E+20";
    for (std::size_t i = 0; i < serial.size(); ++i)
        hostile[std::size_t(kIdentityAddress + kIdentityRecordBytes + 5) + i] =
            std::uint8_t(serial[i]);
    hostile[kChecksumAddress] = ComputeEepromChecksum(hostile);
    const Case cases[] = {{"an identity whose serial is 1E+20", EepromBackupText(hostile)},
                          {"one value changed", oneChanged},
                          {"a value that is no byte", outOfByteRange},
                          {"a value that is not whole", notWhole},
                          {"a value that is no number", garbage},
                          {"65535 values only", truncated},
                          {"an empty file", ""}};
    const EepromImage before = b.vi.Eeprom();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("damaged.bak");
        WriteAll(path, c.text);
        b.host.messages.clear();
        b.vi.ClearLogs();
        Restore(path);
        EXPECT_EQ(b.host.MessageTexts().back(), kInvalid);
        EXPECT_EQ(b.host.messages.size(), 2u); // no confirmation asked
        EXPECT_EQ(b.CommandsStartingWith("EE"), 0);
        EXPECT_EQ(b.vi.Eeprom(), before);
        EXPECT_FALSE(b.session.sigGen.EepromRest.Writing);
    }
}

// A file that cannot be read: the box keeps its words and says on a second
// line what failed, and nothing is written.
TEST_F(EepromBackupTest, AFileThatCannotBeReadShowsWhy) {
    const std::string pipe = dir.File("pipe.bak");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.bak"));
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("missing.bak"), "File not found"},
        {pipe, "it is a named pipe, not a plain file"},
        {dir.File("folder.bak"), "it is a folder, not a plain file"},
    };
    const EepromImage before = b.vi.Eeprom();
    for (const auto& [path, what] : cases) {
        SCOPED_TRACE(path);
        b.host.messages.clear();
        Restore(path);
        EXPECT_THAT(b.host.MessageTexts(),
                    ElementsAre(testing::_, "Invalid data or file. Aborting.\nCannot read " +
                                                ShownFileName(path) + ": " + what));
        EXPECT_EQ(b.CommandsStartingWith("EE"), 0);
        EXPECT_EQ(b.vi.Eeprom(), before);
    }
}

// A back-up holding zero bytes was cut short by an interrupted save in place
// (or copied while one ran): refused before anything is written, saying
// where the zeros begin, and where the back-up it replaced is kept. Zeros
// after its last number, which the numbers alone would pass, too.
TEST_F(EepromBackupTest, ABackUpHoldingZeroBytesIsRefusedNamingTheOneBefore) {
    const std::string good = ReadAll(FactoryFile());
    const std::size_t firstLine = good.find('\n') + 1;
    const std::string cut = dir.File("cut.bak"), padded = dir.File("padded.bak");
    // A name that would reach a terminal or a log as a control sequence.
    const std::string escaped = dir.File("esc\x1b[31m\nred.bak");
    WriteAll(cut,
             good.substr(0, firstLine) + std::string(8192 - firstLine, '\0') + good.substr(8192));
    WriteAll(cut + ".before-save", good);
    // As a save in place gives both, so the copy by the plain name is a save's.
    ASSERT_TRUE(test::MarkAsSavesCopy(cut, cut + ".before-save"));
    WriteAll(padded, good + std::string(4096, '\0'));
    WriteAll(escaped, good + std::string(4096, '\0'));
    const std::pair<std::string, std::string> cases[] = {
        {cut, "Cannot load " + ShownFileName(cut) + ": the file holds a zero byte at byte " +
                  std::to_string(firstLine + 1) +
                  " and is damaged; the text before the save is in " +
                  FoundFileName(cut + ".before-save")},
        {padded, "Cannot load " + ShownFileName(padded) + ": the file holds zero bytes from byte " +
                     std::to_string(good.size() + 1) + " on and may have been cut short"},
        // Byte for byte the raw name's length: a long one is cut where it is.
        {escaped, "Cannot load " + ShownFileName(dir.File("esc?[31m?red.bak")) +
                      ": the file holds zero bytes from byte " + std::to_string(good.size() + 1) +
                      " on and may have been cut short"},
    };
    const EepromImage before = b.vi.Eeprom();
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        b.host.messages.clear();
        Restore(path);
        EXPECT_THAT(b.host.MessageTexts(),
                    ElementsAre(testing::_, std::string(kInvalid) + "\n" + why));
        EXPECT_EQ(b.CommandsStartingWith("EE"), 0);
        EXPECT_EQ(b.vi.Eeprom(), before);
    }
}

TEST_F(EepromBackupTest, RestoreReadsNumbersWhateverSeparatesThem) {
    const std::string good = ReadAll(FactoryFile());
    std::string commas;
    for (char c : good)
        commas += c == ' ' ? ',' : c;
    auto parsed = ParseEepromBackup(commas);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, b.vi.Eeprom());
    EXPECT_TRUE(ParseEepromBackup(good + " 1 2 3\r\n")); // what follows is not read
}

TEST_F(EepromBackupTest, CancellingTheOpenDialogKeepsTheLastFile) {
    Restore(""); // first time: no file at all
    EXPECT_EQ(b.host.MessageTexts().back(), kInvalid);
    EXPECT_EQ(b.CommandsStartingWith("EE"), 0);

    const std::string path = FactoryFile();
    b.host.msgAnswers = {MsgResult::Yes, MsgResult::No};
    Restore(path);
    b.host.messages.clear();
    b.host.msgAnswers = {MsgResult::Yes, MsgResult::No};
    Restore(""); // cancelled: the file chosen before is read again
    EXPECT_EQ(b.session.sigGen.EepromRest.FileName, path);
    EXPECT_EQ(b.host.messages.size(), 2u);
    EXPECT_EQ(b.CommandsStartingWith("EE"), 0); // answered No to the confirmation
}

TEST_F(EepromBackupTest, BackUpRefusesAnImageWithAWrongChecksumAndWritesNoFile) {
    auto& eeprom = b.vi.Eeprom();
    const std::uint8_t right = sim::EepromChecksum(eeprom);
    eeprom[65535] = static_cast<std::uint8_t>(right + 1);
    const std::string path = dir.File("bad.bak");
    BackUp(path);
    EXPECT_EQ(b.host.MessageTexts().back(),
              "Incorrect CheckSum. Cannot Continue." + std::to_string(right));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The factory data cannot be read again without the instrument: a back-up
// that fails part way keeps the one made before.
TEST_F(EepromBackupTest, FileFailuresEndTheBackUpWithTheirDescription) {
    struct Case {
        const char* what;
        std::string diagnosticDir, file;
        std::string said;
        std::string before = {}; // the file there before, "" for none
        bool fullDisk = false;
    };
    const Case cases[] = {
        {"no Diagnostic folder", dir.File("missing"), dir.File("a.bak"),
         "Path not found: " + ShownFileName(dir.File("missing"))},
        {"a file that cannot be created", dir.str(), dir.File("missing/a.bak"),
         "Cannot write " + ShownFileName(dir.File("missing/a.bak")) + ": Path not found"},
        {"a disk that fills part way", dir.str(), dir.File("a.bak"),
         "Cannot write " + ShownFileName(dir.File("a.bak")) + ": Disk full",
         "the back-up made before", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.session.paths.DiagnosticDir = c.diagnosticDir;
        if (!c.before.empty()) WriteAll(c.file, c.before);
        b.host.messages.clear();
        b.host.visible.insert(kEepromBk);
        {
            std::optional<FullDisk> disk;
            if (c.fullDisk) disk.emplace();
            BackUp(c.file);
            if (disk) {
                EXPECT_TRUE(disk->Hit());
            }
        }
        ASSERT_EQ(b.host.messages.size(), 2u);
        EXPECT_EQ(b.host.messages[1].text, c.said);
        EXPECT_EQ(b.host.messages[1].caption, "Save Measurements");
        EXPECT_EQ(b.host.messages[1].icon, MsgIcon::Exclamation);
        EXPECT_FALSE(b.host.WindowVisible(kEepromBk));
        if (c.before.empty())
            EXPECT_FALSE(std::filesystem::exists(c.file));
        else
            EXPECT_EQ(ReadAll(c.file), c.before);
        b.host.fileAnswers.clear();
    }
    std::set<std::string> names; // and no temporary file left
    for (const auto& e : std::filesystem::directory_iterator(dir.str()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"a.bak"});
}

TEST_F(EepromBackupTest, SilentInstrumentStopsTheBackUpWithoutAFile) {
    b.vi.Unplug();
    const std::string path = dir.File("silent.bak");
    BackUp(path);
    EXPECT_EQ(b.host.MessageTexts().back(), "No Response");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(EepromBackupTest, ALostAcknowledgementStopsTheRestoreAndCloseWorksAfter) {
    const std::string path = FactoryFile();
    b.vi.ClearLogs();
    b.vi.DropNextAck();
    b.host.visible.insert(kEepromRest);
    Restore(path);
    EXPECT_EQ(b.host.MessageTexts().back(), "No Response");
    EXPECT_EQ(b.CommandsStartingWith("EE"), 1);
    EXPECT_FALSE(b.session.sigGen.EepromRest.Writing);
    EXPECT_TRUE(b.host.WindowVisible(kEepromRest));
    EepromRest_Close(b.session, b.session.sigGen.EepromRest);
    EXPECT_FALSE(b.host.WindowVisible(kEepromRest));
}

TEST_F(EepromBackupTest, WhileBlocksAreWrittenCloseIsRefusedAndASecondStartDoesNothing) {
    const std::string path = FactoryFile();
    b.host.visible.insert(kEepromRest);
    b.vi.ClearLogs();
    int turns = 0;
    b.host.onDoEvents = [&] {
        // Half-way the user presses both buttons of the window.
        if (++turns != 512) return;
        EXPECT_EQ(b.session.sigGen.EepromRest.ProgressBar1, 49); // set every fifth block
        EepromRest_Close(b.session, b.session.sigGen.EepromRest);
        EepromRest_Start(b.session, b.session.sigGen.EepromRest);
    };
    Restore(path);
    EXPECT_EQ(turns, 1024); // a turn after every block
    EXPECT_THAT(b.host.MessageTexts(),
                ElementsAre(::testing::_, ::testing::_, "Writing to EEPROM. Cannot Interrupt"));
    EXPECT_EQ(b.CommandsStartingWith("EE"), 1024);
    EXPECT_EQ(b.session.sigGen.EepromRest.ProgressBar1, 99); // block 1020
    EXPECT_FALSE(b.host.WindowVisible(kEepromRest));
}

TEST_F(EepromBackupTest, CloseDuringTheReadStopsTheBackUpWithoutAFile) {
    const std::string path = dir.File("aborted.bak");
    b.host.visible.insert(kEepromBk);
    EepromBkState& window = b.session.sigGen.EepromBk;
    b.host.onDoEvents = [&] {
        EXPECT_TRUE(window.Reading);
        EepromBk_BackUp(b.session, window); // ignored while the read runs
        if (window.ProgressBar1 == 25) EepromBk_Close(b.session, window);
    };
    BackUp(path);
    EXPECT_EQ(b.CommandsStartingWith("P"), 260); // blocks 1 to 260
    EXPECT_FALSE(window.Reading);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(b.host.WindowVisible(kEepromBk));
    EXPECT_EQ(b.host.messages.size(), 1u); // the question only

    // The next back-up runs in full.
    b.host.onDoEvents = {};
    BackUp(path);
    EXPECT_EQ(ReadAll(path), EepromBackupText(b.vi.Eeprom()));
}

TEST_F(EepromBackupTest, AnsweringNoOrCancellingEndsWithoutTraffic) {
    b.host.msgAnswers = {MsgResult::No};
    EepromBk_BackUp(b.session, b.session.sigGen.EepromBk);
    b.host.msgAnswers = {MsgResult::No};
    EepromRest_Start(b.session, b.session.sigGen.EepromRest);
    BackUp(""); // save dialog cancelled
    EXPECT_EQ(b.CommandsStartingWith("P"), 0);
    EXPECT_EQ(b.CommandsStartingWith("Q"), 0);
    EXPECT_EQ(b.host.messages.size(), 3u);
}

} // namespace
} // namespace vesk::test

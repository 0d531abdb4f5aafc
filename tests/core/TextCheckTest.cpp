#include "core/TextCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vesk {
namespace {

TEST(Crc32, IsTheCrcOfZlibAndCarriesOn) {
    EXPECT_EQ(Crc32(""), 0u);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    // Any cut, the eight-byte steps' and the single bytes' paths alike.
    const std::string text = "\"calfile04\"\r\n\"[sweepplan]\"\r\n101,1000000,1,300000\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(Crc32(text.substr(cut), Crc32(text.substr(0, cut))), Crc32(text)) << cut;
}

// A text with its check where a writer puts it, before the last line.
std::string Checked(const std::string& body, const std::string& last = "\"EOF\"\r\n") {
    std::string text = body + last;
    InsertTextCheck(text, body.size());
    return text;
}

std::string Hex8(std::uint32_t v) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", v);
    return hex;
}

// Two saves of a file, and copies of it taken while one replaced the other
// in place: the old text's start and the new one's rest. The check of
// either text, where it is read, refuses each mix; a text without a check,
// or with what may follow a last line, passes.
TEST(TextCheck, ATextThatIsNotTheOneItsCheckWasWrittenForIsRefused) {
    const std::string oldBody = "\"calfile04\"\r\n1,2,3\r\n\"[calkit]\"\r\n\"Kit A\"\r\n";
    const std::string newBody = "\"calfile04\"\r\n4,5,6\r\n\"[calkit]\"\r\n\"Kit B, longer\"\r\n";
    const std::string eof = "\"EOF\"";
    const std::string oldText = Checked(oldBody), newText = Checked(newBody);
    // The check counts no carriage return.
    const auto bare = [](std::string text) {
        std::erase(text, '\r');
        return text;
    };
    const std::size_t oldLength = bare(oldBody + eof).size();
    const std::uint32_t oldCrc = Crc32(bare(oldBody + eof));
    ASSERT_EQ(oldText, oldBody + "\"[textcheck]\"\r\n" + std::to_string(oldLength) + "," +
                           std::to_string(oldCrc) + "\r\n\"EOF\"\r\n");
    const std::size_t afterOldCheck = oldText.size() - 7; // the old text's "EOF" line
    const auto withCheck = [&](std::size_t length, std::uint32_t crc) {
        return oldBody + "\"[textcheck]\"\r\n" + std::to_string(length) + "," +
               std::to_string(crc) + "\r\n\"EOF\"\r\n";
    };
    const auto length = [](std::size_t is, std::size_t says) {
        return "it is " + std::to_string(is) + " bytes long, the check says " +
               std::to_string(says);
    };
    const auto crc = [](std::uint32_t is, std::uint32_t says) {
        return "its CRC-32 is " + Hex8(is) + ", the check says " + Hex8(says);
    };
    const std::string newHead = oldText.substr(0, 16) + newBody.substr(16);
    const struct {
        const char* what;
        std::string text;
        std::string detail; // "" where the text passes
    } cases[] = {
        {"as written", oldText, ""},
        {"no check: an earlier file, or one made by hand", oldBody + eof + "\r\n", ""},
        {"what an editor may add after the last line", oldText + "\r\n\x1A", ""},
        {"the last line's end taken off", oldText.substr(0, oldText.size() - 2), ""},
        {"its line ends converted to LF", bare(oldText), ""},
        {"a line end of the body taken off", bare(oldText).erase(bare(oldText).find('\n'), 1),
         length(oldLength - 1, oldLength)},
        {"the old start, the new rest with its check", oldText.substr(0, 16) + newText.substr(16),
         crc(Crc32(bare(newHead + eof)), Crc32(bare(newBody + eof)))},
        {"the old start with its check, the new rest",
         oldText.substr(0, afterOldCheck) + newText.substr(afterOldCheck),
         length(bare(oldBody + newText.substr(afterOldCheck)).size() - 1,
                oldLength)}, // its last LF uncounted
        {"a length one short", withCheck(oldLength - 1, oldCrc), length(oldLength, oldLength - 1)},
        {"a sum one off", withCheck(oldLength, oldCrc ^ 1), crc(oldCrc, oldCrc ^ 1)},
        // A text of the user's reading "[textcheck]" is followed by another
        // item, never by the two numbers.
        {"a label reading [textcheck]", oldBody + "\"[textcheck]\"\r\n1\r\n\"EOF\"\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextCheckFailure(c.text),
                  c.detail.empty()
                      ? ""
                      : "the file's text does not match the check saved with it (" + c.detail +
                            ") and may have been cut short or mixed with another text");
    }
}

} // namespace
} // namespace vesk

#include "core/saveload/TextCheck.h"

#include "core/WorkCrew.h"
#include "core/saveload/TextCheckCounting.h"
#include "support/HandEdited.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace vesk {
namespace {

TEST(Crc32, IsTheCrcOfZlibAndCarriesOn) {
    EXPECT_EQ(Crc32(""), 0u);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    const std::string text = "\"calfile04\"\r\n\"[sweepplan]\"\r\n101,1000000,1,300000\r\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(Crc32(text.substr(cut), Crc32(text.substr(0, cut))), Crc32(text)) << cut;
}

std::uint32_t ZlibCrc(std::string_view bytes, std::uint32_t crc = 0) {
    return std::uint32_t(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Every way of counting the processor offers gives zlib's CRC: each length
// about a folding CRC's 16- and 64-byte blocks and its tail, from every
// alignment, carried on from a CRC before it, and over megabytes.
TEST(Crc32, EveryWayIsZlibsCrc) {
    std::mt19937 random(7);
    std::string bytes(4 << 20, '\0');
    for (char& b : bytes)
        b = char(random());
    for (const textcheck::Way& way : textcheck::Ways()) {
        SCOPED_TRACE(way.name);
        const auto crc = [&](std::string_view s, std::uint32_t from) {
            return way.crc(from, reinterpret_cast<const unsigned char*>(s.data()), s.size());
        };
        for (std::size_t align = 0; align < 16; ++align)
            for (std::size_t n = 0; n <= 300; ++n) {
                const std::string_view s(bytes.data() + align, n);
                ASSERT_EQ(crc(s, 0), ZlibCrc(s)) << "align " << align << ", " << n << " bytes";
                ASSERT_EQ(crc(s, 0x12345678u), ZlibCrc(s, 0x12345678u)) << align << ", " << n;
            }
        EXPECT_EQ(crc(bytes, 0), ZlibCrc(bytes));
        EXPECT_EQ(crc(std::string(1 << 20, '\0'), 0), ZlibCrc(std::string(1 << 20, '\0')));
        EXPECT_EQ(crc(std::string(1 << 20, '\xFF'), 0), ZlibCrc(std::string(1 << 20, '\xFF')));
    }
}

// The check's values of text[start, CoveredEnd) without [hole, holeEnd), as
// its rules say them a byte at a time: a CR before an LF left out, a CR
// alone an LF, blanks before a line end or the text's end left out.
textcheck::Count PlainCount(std::string_view text, std::size_t start, std::size_t hole,
                            std::size_t holeEnd) {
    const std::size_t end = std::max(textcheck::CoveredEnd(text), start);
    std::string counted;
    for (std::size_t i = start; i < end; ++i) {
        if (i >= hole && i < holeEnd) continue;
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 >= text.size() || text[i + 1] != '\n') counted += '\n';
        } else if (c == ' ' || c == '\t') {
            const std::size_t next = text.find_first_not_of(" \t", i);
            if (next != std::string_view::npos && text[next] != '\r' && text[next] != '\n')
                counted += c;
        } else {
            counted += c;
        }
    }
    return {counted.size(), ZlibCrc(counted)};
}

// Every way counts what the plain rules count: texts of rows with CR LF,
// LF and CR alone, blanks inside lines, before line ends and in runs,
// placed at every offset from the steps' edges, with and without a hole.
TEST(TextCheck, EveryWayCountsAsThePlainRules) {
    std::mt19937 random(11);
    const std::string_view pieces[] = {"0.125",   ",",        "-3.5E-07", "\r\n", "\n",
                                       "\r",      " ",        "\t",       "  ",   "x",
                                       "\"[a]\"", "\r\n\r\n", " \r\n"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t size = random() % (round < 300 ? 400 : 200000);
        // Some texts are rows alone, as the program writes them; others of
        // everything the rules know.
        const std::size_t kinds = round % 3 == 0 ? 4 : std::size(pieces);
        while (text.size() < size)
            text += pieces[random() % kinds];
        const std::size_t start = random() % 4 == 0 ? random() % 70 : 0;
        std::size_t hole = text.size() ? random() % (text.size() + 1) : 0;
        std::size_t holeEnd = std::min(text.size(), hole + random() % 40);
        if (random() % 2) hole = holeEnd = 0;
        const textcheck::Count plain = PlainCount(text, start, hole, holeEnd);
        // In a room of the text's own size, so that a step reading past the
        // text's end shows in the sanitizers' builds.
        const auto room = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), room.get());
        const std::string_view exact(room.get(), text.size());
        for (const textcheck::Way& way : textcheck::Ways()) {
            const textcheck::Count c =
                textcheck::CountText(exact, start, hole, holeEnd, nullptr, way);
            ASSERT_EQ(c.length, plain.length) << way.name << ", round " << round;
            ASSERT_EQ(c.crc, plain.crc) << way.name << ", round " << round;
        }
    }
}

std::string Hex8(std::uint32_t v) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", v);
    return hex;
}

// A line end as a trace names it: "CR CR LF".
std::string PrintableEnd(std::string_view end) {
    std::string out;
    for (char c : end) {
        if (!out.empty()) out += ' ';
        out += c == '\r' ? "CR" : c == '\n' ? "LF" : "blank";
    }
    return out;
}

using test::WithLineEnds;

// A text as a calibration or status file's writer lays it out: the check's
// two lines after the first line.
std::string Checked(const std::string& first, const std::string& rest) {
    std::string text = first + std::string(kTextCheckSpace) + rest;
    FillTextCheck(text, first.size());
    return text;
}

const std::string kFirst = "\"calfile04\"\r\n";
const std::string kBody = "\"[sweepplan]\"\r\n51,1000000,1,300000\r\n\"[calkit]\"\r\n"
                          "\"Kit A\"\r\n\"True\"\r\n1.5,-2.25E-12\r\n\"EOF\"\r\n";

const std::string kCauses =
    ": it may have been cut short or mixed with another text, or edited by hand; to load a file "
    "edited by hand, delete its two check lines, \"[textcheck]\" and the length and CRC-32 on the "
    "line after it";

std::string Mismatch(const std::string& detail) {
    return "the file's text does not match the check saved with it (" + detail + ")" + kCauses;
}
const std::string kDamaged = "the check saved with the file is damaged" + kCauses;

// A text and what TextCheckFailure says of it ("" where it passes).
struct CheckCase {
    const char* what;
    std::string text;
    std::string reason;
};

// Each case with its line ends CR LF, LF and CR alone: the readers take all
// three, and the check says the same of each.
template <std::size_t N> void ExpectWithEveryLineEnd(const CheckCase (&cases)[N]) {
    for (const CheckCase& c : cases) {
        for (const char* end : {"\r\n", "\n", "\r"}) {
            SCOPED_TRACE(std::string(c.what) + (end[1]           ? " CR LF"
                                                : end[0] == '\n' ? " LF"
                                                                 : " CR"));
            EXPECT_EQ(TextCheckFailure(WithLineEnds(c.text, end)), c.reason);
        }
    }
}

// The values written are those earlier builds wrote (length and CRC-32 of
// the text without the check's lines and its carriage returns), in digits
// of a fixed width, so the writer fills them in where it left room.
TEST(TextCheck, ItsValuesAreTheLengthAndCrcOfTheTextWithoutItsCarriageReturns) {
    const std::string text = Checked(kFirst, kBody);
    std::string covered = kFirst + kBody.substr(0, kBody.size() - 2);
    std::erase(covered, '\r');
    char values[32];
    std::snprintf(values, sizeof values, "%010zu,%010u", covered.size(), Crc32(covered));
    EXPECT_EQ(text, kFirst + "\"[textcheck]\"\r\n" + values + "\r\n" + kBody);
    // As a kit's writer puts it, before the last line.
    std::string kit = "\"Kit A\"\r\n\"True\"\r\n1.5\r\nEOF\r\n";
    InsertTextCheck(kit, kit.size() - 5);
    EXPECT_EQ(kit, "\"Kit A\"\r\n\"True\"\r\n1.5\r\n\"[textcheck]\"\r\n22," +
                       std::to_string(Crc32("\"Kit A\"\n\"True\"\n1.5\nEOF")) + "\r\nEOF\r\n");
    EXPECT_EQ(TextCheckFailure(kit), "");
}

// What an editor leaves that every reader passes over keeps the check, on
// its own or all at once; what changes an item does not. Each text is tried
// with CR LF, LF and CR line ends: the readers take all three.
TEST(TextCheck, WhatAReaderPassesOverPassesAndAnEditDoesNot) {
    const std::string text = Checked(kFirst, kBody);
    const std::string valuesLine = text.substr(kFirst.size() + 15, 21);
    std::string blanks = text;
    for (std::size_t at = blanks.find("\r\n"); at != std::string::npos;
         at = blanks.find("\r\n", at + 4))
        blanks.insert(at, at % 2 ? " \t" : " ");
    std::string legacy = kFirst + kBody;
    InsertTextCheck(legacy, legacy.find("\"[calkit]\""));
    std::string kitName = text, edited = kBody;
    kitName.replace(kitName.find("Kit A"), 5, "Kit B");
    edited.replace(edited.find("Kit A"), 5, "Kit B");
    std::string inner = text;
    inner.replace(inner.find("1.5,"), 4, "1.5 ,");
    std::string joined = text;
    joined.erase(joined.find("\r\n\"Kit A\""), 2);
    std::string padded = text;
    padded.insert(padded.find(valuesLine), "00");
    const auto crcOf = [](std::string s) {
        s = WithLineEnds(s, "\n");
        return Crc32(s.substr(0, s.size() - 1));
    };
    const std::string bodyCrc = Hex8(crcOf(kFirst + kBody));
    const CheckCase cases[] = {
        {"as written", text, ""},
        {"no check: an earlier file, or one made by hand", kFirst + kBody, ""},
        {"an earlier build's, before \"[calkit]\"", legacy, ""},
        {"a byte order mark before the first line", "\xEF\xBB\xBF" + text, ""},
        {"blanks and tabs before every line end", blanks, ""},
        {"no line end after the last line", text.substr(0, text.size() - 2), ""},
        {"blank lines and the end-of-file byte after it", text + "\r\n  \r\n\x1A", ""},
        {"all at once", "\xEF\xBB\xBF" + blanks.substr(0, blanks.size() - 2), ""},
        {"values with more leading zeros", padded, ""},
        {"a text item changed", kitName,
         Mismatch("its CRC-32 is " + Hex8(crcOf(kFirst + edited)) + ", the check says " + bodyCrc)},
        {"a blank inside a line", inner, Mismatch("it is 92 bytes long, the check says 91")},
        {"two lines made one", joined, Mismatch("it is 90 bytes long, the check says 91")},
    };
    // The lengths the cases above name.
    ASSERT_EQ(WithLineEnds(kFirst + kBody, "\n").size() - 1, 91u);
    ExpectWithEveryLineEnd(cases);
}

// A check line damaged or out of place is refused, never taken for no
// check, also where its header is edited by one character, has blanks
// inside, brackets of another kind or bytes after it (quotes, blanks,
// letter case and brackets' kind counted as no character); one two
// characters besides those from the header is no longer plainly it. A text of the user's reading
// "[textcheck]" or near it (a label, a kit name) is followed by another
// item and is no check. Each with every line end.
TEST(TextCheck, ADamagedCheckIsRefusedAndALabelReadingItIsNoCheck) {
    const std::string text = Checked(kFirst, kBody);
    const std::size_t values = kFirst.size() + 15;
    const auto withValues = [&](const std::string& line) {
        return text.substr(0, values) + line + text.substr(text.find("\r\n", values));
    };
    std::string legacy = kFirst + kBody;
    InsertTextCheck(legacy, legacy.find("\"[calkit]\""));
    const std::size_t legacyAt = legacy.find("\"[textcheck]\"");
    std::string glued = legacy;
    glued.erase(legacyAt - 2, 2);
    std::string legacyGarbled = legacy;
    legacyGarbled.insert(legacy.find("\r\n", legacyAt + 15), "x");
    const std::string label = kFirst +
                              "\"[display]\"\r\n\"[textcheck]\"\r\n1\r\n\"[textcheck]\"\r\n" +
                              "\"True\"\r\n\"[textcheck]\"\r\n\"EOF\"\r\n";
    // The header line replaced, where this build writes it and where an
    // earlier one did.
    const auto withHeader = [&](const std::string& line) {
        return kFirst + line + text.substr(kFirst.size() + 13);
    };
    const auto legacyWithHeader = [&](const std::string& line) {
        return legacy.substr(0, legacyAt) + line + legacy.substr(legacyAt + 13);
    };
    // Near the header but not plainly it, or not followed by the check's two
    // numbers: a label, a unit or a kit name of the user's, no check.
    const std::string nearLabels = kFirst + "\"[display]\"\r\n\"[TEXTCHECK]\"\r\n1\r\n" +
                                   "[TextCheck]\r\n\"True\"\r\n\"[textchecc]\"\r\n0,5,10\r\n" +
                                   "[textcheck]\r\n1.5,2\r\n\"[textchek]\"\r\n\"True\"\r\n" +
                                   "(TextCheck)\r\n0,5,10\r\n\"[textcheck] of my cable\"\r\n" +
                                   "-1,2\r\n\"EOF\"\r\n";
    const CheckCase cases[] = {
        {"a letter among the values", withValues("0000000105,12345x"), kDamaged},
        {"one number", withValues("0000000105"), kDamaged},
        {"a length beyond range", withValues("99999999999999999999999,1"), kDamaged},
        {"a CRC beyond 32 bits", withValues("105,4294967296"), kDamaged},
        {"a sign", withValues("-105,1"), kDamaged},
        {"its values line gone", text.substr(0, values) + kBody, kDamaged},
        {"an earlier build's glued to the line before", glued, kDamaged},
        {"an earlier build's with a letter after", legacyGarbled, kDamaged},
        {"labels and kit names reading [textcheck]", label, ""},
        // The header edited, its values line after it: plainly the check.
        {"its header without its quotes", withHeader("[textcheck]"), kDamaged},
        {"its header without one quote", withHeader("[textcheck]\""), kDamaged},
        {"its header in capitals", withHeader("\"[TEXTCHECK]\""), kDamaged},
        {"its header in mixed case, unquoted", withHeader("  [TextCheck]"), kDamaged},
        {"a letter of its header changed", withHeader("\"[textchecc]\""), kDamaged},
        {"a letter changed and in capitals", withHeader("\"[TEXTCHECX]\""), kDamaged},
        {"a letter of its header lost", withHeader("\"[textchek]\""), kDamaged},
        {"a letter more in its header", withHeader("\"[texttcheck]\""), kDamaged},
        {"a letter more at its end", withHeader("\"[textchecks]\""), kDamaged},
        {"a bracket of its header gone", withHeader("\"textcheck]\""), kDamaged},
        {"its closing bracket gone", withHeader("\"[textcheck\""), kDamaged},
        {"a blank inside its header", withHeader("\"[ textcheck]\""), kDamaged},
        {"blanks inside and a letter lost", withHeader("\"[text chek\t]\""), kDamaged},
        {"a quote and a letter lost", withHeader("[textchek]\""), kDamaged},
        {"a blank and a letter changed", withHeader("\"[text checc]\""), kDamaged},
        {"brackets of another kind", withHeader("\"(textcheck)\""), kDamaged},
        {"braces, unquoted, in capitals, a letter changed", withHeader("{TEXTCHECX}"), kDamaged},
        {"one bracket gone, the other of another kind", withHeader("textcheck>"), kDamaged},
        {"a byte after it", withHeader("\"[textcheck]\"x"), kDamaged},
        {"a note after it", withHeader("\"[textcheck]\"  edited, 3 May"), kDamaged},
        {"a quote more", withHeader("\"[textcheck]\"\""), kDamaged},
        {"a byte before it", withHeader("x\"[textcheck]\""), kDamaged},
        {"an accented letter for a plain one",
         withHeader("\"[textch\xC3\xA9"
                    "ck]\""),
         kDamaged},
        {"an earlier build's header unquoted", legacyWithHeader("[textcheck]"), kDamaged},
        {"an earlier build's header in capitals", legacyWithHeader("\"[TEXTCHECK]\""), kDamaged},
        {"an earlier build's header with a letter lost", legacyWithHeader("\"[textchek]\""),
         kDamaged},
        {"an earlier build's in other brackets", legacyWithHeader("\"(textcheck)\""), kDamaged},
        // Not plainly the header: two characters lost, added or changed.
        {"two letters of its header changed", withHeader("\"[texdchecc]\""), ""},
        {"two letters of its header lost", withHeader("\"[textchk]\""), ""},
        {"two letters more in its header", withHeader("\"[texttchecks]\""), ""},
        {"both brackets gone", withHeader("\"textcheck\""), ""},
        {"a letter lost and a byte after it", withHeader("\"[textchek]\"x"), ""},
        {"an accented letter and a letter changed",
         withHeader("\"[textch\xC3\xA9"
                    "cc]\""),
         ""},
        {"labels near the header without its values line", nearLabels, ""},
    };
    ExpectWithEveryLineEnd(cases);
}

// Line ends that a second conversion doubled ("\r\r\n", "\r\r") or
// turned round ("\n\r"), and blank lines put anywhere, leave a blank line
// between every two lines, also between the check's header and its values.
// The readers pass blank lines over, and the check says of each text what
// it says of the text with single line ends: it holds as written, an edit
// is found, a damaged header is refused, a label is no check.
TEST(TextCheck, BlankLinesArePassedOverAsTheReadersPassThemOver) {
    const std::string text = Checked(kFirst, kBody);
    std::string legacy = kFirst + kBody;
    InsertTextCheck(legacy, legacy.find("\"[calkit]\""));
    std::string kit = "\"Kit A\"\r\n\"True\"\r\n1.5\r\nEOF\r\n";
    InsertTextCheck(kit, kit.size() - 5);
    std::string edited = text;
    edited.replace(edited.find("Kit A"), 5, "Kit B");
    const std::string unquoted = kFirst + "[textcheck]" + text.substr(kFirst.size() + 13);
    const std::string otherBrackets = kFirst + "(textchek)" + text.substr(kFirst.size() + 13);
    const std::string label = kFirst + "\"[display]\"\r\n\"[TEXTCHECK]\"\r\n1\r\n\"EOF\"\r\n";
    const CheckCase cases[] = {
        {"as written", text, ""},
        {"an earlier build's", legacy, ""},
        {"a kit's", kit, ""},
        {"with a byte order mark", "\xEF\xBB\xBF" + text, ""},
        {"edited", edited, TextCheckFailure(edited)},
        {"its header unquoted", unquoted, kDamaged},
        {"its header in other brackets, a letter lost", otherBrackets, kDamaged},
        {"a label in capitals", label, ""},
    };
    ASSERT_NE(TextCheckFailure(edited), "");
    for (const CheckCase& c : cases)
        for (const char* end : {"\r\r\n", "\r\r", "\n\r", "\r\n\r\n", "\n\n", "\r\n \t\r\n"}) {
            SCOPED_TRACE(std::string(c.what) + ", line ends " + PrintableEnd(end));
            EXPECT_EQ(TextCheckFailure(WithLineEnds(c.text, end)), c.reason);
        }
    // Blank lines put between the check's two lines alone, and at the start.
    std::string apart = text;
    apart.insert(kFirst.size() + 15, "\r\n   \r\n");
    EXPECT_EQ(TextCheckFailure(apart), "");
    EXPECT_EQ(TextCheckFailure("\r\n\r\n" + text), "");
}

// Two saves, and every copy of the start of one and the rest of the other,
// cut at any byte: each is refused or is one of the two texts, whichever is
// the longer. The same texts with LF and with CR line ends alike.
TEST(TextCheck, EveryMixOfTwoSavesIsRefusedOrIsOneOfThem) {
    const std::string older = Checked(kFirst, kBody);
    std::string longer = kBody;
    longer.replace(longer.find("Kit A"), 5, "A kit with a longer name");
    longer.replace(longer.find("51,"), 3, "10001,");
    const std::string newer = Checked(kFirst, longer);
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (const auto& [first, second] : {std::pair{newer, older}, std::pair{older, newer}}) {
            const std::string a = WithLineEnds(first, end), b = WithLineEnds(second, end);
            for (std::size_t cut = 0; cut <= std::min(a.size(), b.size()); ++cut) {
                const std::string mix = a.substr(0, cut) + b.substr(cut);
                if (mix != a && mix != b) {
                    EXPECT_NE(TextCheckFailure(mix), "") << cut;
                }
            }
        }
    }
}

// A text of some megabytes is counted in pieces on a crew's threads, with
// the values it gets on one thread, a CR at a piece's end or not.
TEST(TextCheck, ACrewCountsALargeTextAsOneThreadDoes) {
    std::string rows;
    for (int k = 0; rows.size() < (std::size_t(5) << 20); ++k)
        rows += std::to_string(k) + ",0.125,-3.5E-07 \r\n" + (k % 7 == 0 ? "\r" : "");
    WorkCrew crew;
    for (std::size_t shift : {0, 1, 2, 3}) {
        const std::string body = std::string(shift, 'x') + "\r\n" + rows + "\"EOF\"\r\n";
        std::string alone = kFirst + std::string(kTextCheckSpace) + body;
        std::string crewed = alone;
        FillTextCheck(alone, kFirst.size());
        FillTextCheck(crewed, kFirst.size(), &crew);
        EXPECT_EQ(crewed, alone);
        EXPECT_EQ(TextCheckFailure(alone, &crew), "");
        std::string edited = alone;
        edited[edited.size() / 2 + 3] ^= 1;
        EXPECT_NE(TextCheckFailure(edited, &crew), "");
        EXPECT_EQ(TextCheckFailure(edited, &crew), TextCheckFailure(edited));
    }
}

} // namespace
} // namespace vesk

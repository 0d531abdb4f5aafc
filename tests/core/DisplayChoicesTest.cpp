/*
 * Tests the parsers that turn a stored display name into its enumeration value, or into nothing
 * when the name is not exact, and LayoutChannels, which gives the first and last channel each
 * layout shows.
 */
#include "core/DisplayChoices.h"

#include <gtest/gtest.h>

#include <utility>

namespace vesk::test {
namespace {

// Runs one parser over name and expected-choice pairs; the trace names the case that fails.
template <class Kind>
void ExpectParsed(std::optional<Kind> (*parse)(std::string_view),
                  std::initializer_list<std::pair<const char*, std::optional<Kind>>> cases) {
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(parse(name), kind);
    }
}

// Each name the state files, windows and automation store parses to the
// choice it means, exactly as written; a near name parses to nothing, which
// every comparison then takes as none of the choices.
TEST(DisplayChoices, EachNameParsesToItsChoiceAndNoNearName) {
    // Matching is exact and case-sensitive: "MU" differs from "mU" and "u" from "U" only by case,
    // and a trailing space makes "ns " fail.
    ExpectParsed<UnitsKind>(UnitsOf, {{"ps", UnitsKind::Ps},
                                      {"ns", UnitsKind::Ns},
                                      {"us", UnitsKind::Us},
                                      {"U", UnitsKind::U},
                                      {"mU", UnitsKind::MilliU},
                                      {"dB", UnitsKind::Db},
                                      {"deg", UnitsKind::Deg},
                                      {"MU", std::nullopt},
                                      {"u", std::nullopt},
                                      {"", std::nullopt},
                                      {"ns ", std::nullopt}});
    ExpectParsed<LayoutKind>(LayoutOf, {{"all", LayoutKind::All},
                                        {"one", LayoutKind::One},
                                        {"one-two", LayoutKind::OneTwo},
                                        {"three-four", LayoutKind::ThreeFour},
                                        {"All", std::nullopt},
                                        {"two", std::nullopt},
                                        {"", std::nullopt}});
    // Only the plus form of Memory is a choice, and "data" fails on its case.
    ExpectParsed<DisplayModeKind>(DisplayModeOf, {{"Data", DisplayModeKind::Data},
                                                  {"Data+", DisplayModeKind::DataPlus},
                                                  {"Memory+", DisplayModeKind::MemoryPlus},
                                                  {"Memory", std::nullopt},
                                                  {"data", std::nullopt}});
    // "Minus" is no alias of Subtract, and lower case fails here too.
    ExpectParsed<MemoryMathKind>(MemoryMathOf, {{"Plus", MemoryMathKind::Plus},
                                                {"Subtract", MemoryMathKind::Subtract},
                                                {"Divide", MemoryMathKind::Divide},
                                                {"Minus", std::nullopt},
                                                {"plus", std::nullopt}});
}

// The channels each layout shows, first to last.
TEST(DisplayChoices, EachLayoutShowsItsChannels) {
    // Each layout with the first and last channel it must show; All spans channels 1 to 4.
    const std::pair<LayoutKind, LayoutSpan> cases[] = {{LayoutKind::All, {1, 4}},
                                                       {LayoutKind::One, {1, 1}},
                                                       {LayoutKind::OneTwo, {1, 2}},
                                                       {LayoutKind::ThreeFour, {3, 4}}};
    for (const auto& [layout, span] : cases) {
        // The failing case is labelled by its layout's name, looked up by enumeration value.
        SCOPED_TRACE(kLayoutNames[std::size_t(layout)]);
        EXPECT_EQ(LayoutChannels(layout).first, span.first);
        EXPECT_EQ(LayoutChannels(layout).last, span.last);
    }
}

} // namespace
} // namespace vesk::test

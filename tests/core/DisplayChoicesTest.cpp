#include "core/DisplayChoices.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// Each name the state files, windows and automation store parses to the
// choice it means, exactly as written; a near name parses to nothing, which
// every comparison then takes as none of the choices.
TEST(DisplayChoices, EachNameParsesToItsChoiceAndNoNearName) {
    struct UnitCase {
        const char* name;
        std::optional<UnitsKind> kind;
    };
    for (const UnitCase& c : std::initializer_list<UnitCase>{{"ps", UnitsKind::Ps},
                                                             {"ns", UnitsKind::Ns},
                                                             {"us", UnitsKind::Us},
                                                             {"U", UnitsKind::U},
                                                             {"mU", UnitsKind::MilliU},
                                                             {"dB", UnitsKind::Db},
                                                             {"deg", UnitsKind::Deg},
                                                             {"MU", std::nullopt},
                                                             {"u", std::nullopt},
                                                             {"", std::nullopt},
                                                             {"ns ", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnitsOf(c.name), c.kind);
    }
    struct LayoutCase {
        const char* name;
        std::optional<LayoutKind> kind;
        LayoutSpan span;
    };
    for (const LayoutCase& c :
         std::initializer_list<LayoutCase>{{"all", LayoutKind::All, {1, 4}},
                                           {"one", LayoutKind::One, {1, 1}},
                                           {"one-two", LayoutKind::OneTwo, {1, 2}},
                                           {"three-four", LayoutKind::ThreeFour, {3, 4}},
                                           {"All", std::nullopt, {}},
                                           {"two", std::nullopt, {}},
                                           {"", std::nullopt, {}}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LayoutOf(c.name), c.kind);
        if (!c.kind) continue;
        EXPECT_EQ(LayoutChannels(*c.kind).first, c.span.first);
        EXPECT_EQ(LayoutChannels(*c.kind).last, c.span.last);
    }
    struct ModeCase {
        const char* name;
        std::optional<DisplayModeKind> kind;
    };
    for (const ModeCase& c :
         std::initializer_list<ModeCase>{{"Data", DisplayModeKind::Data},
                                         {"Data+", DisplayModeKind::DataPlus},
                                         {"Memory+", DisplayModeKind::MemoryPlus},
                                         {"Memory", std::nullopt},
                                         {"data", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayModeOf(c.name), c.kind);
    }
    struct MathCase {
        const char* name;
        std::optional<MemoryMathKind> kind;
    };
    for (const MathCase& c : std::initializer_list<MathCase>{{"Plus", MemoryMathKind::Plus},
                                                             {"Subtract", MemoryMathKind::Subtract},
                                                             {"Divide", MemoryMathKind::Divide},
                                                             {"Minus", std::nullopt},
                                                             {"plus", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MemoryMathOf(c.name), c.kind);
    }
}

} // namespace
} // namespace vesk::test

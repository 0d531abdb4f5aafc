// The cases FailureBesideASkip.cmake runs through ctest, registered as every
// test program's are. Outside that run (VESK_SKIP_FIXTURE unset) they pass
// without doing anything.
#include "support/Skips.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::test {
namespace {

bool Armed() {
    return std::getenv("VESK_SKIP_FIXTURE") != nullptr;
}

TEST(SkipFixture, Passes) {
    EXPECT_TRUE(true);
}

TEST(SkipFixture, SkipsACase) {
    if (Armed()) SkipCase("a case this machine cannot run");
}

// Two cases of a table, for one reason: listed under it together, each
// named beside the test.
TEST(SkipFixture, SkipsTwoCases) {
    if (!Armed()) return;
    SkipCase("a table's case this machine cannot run", "the first");
    SkipCase("a table's case this machine cannot run", "the second");
}

// Its failure's text holds the markers a skip used to be read from.
TEST(SkipFixture, FailsBesideASkippedCase) {
    if (!Armed()) return;
    SkipCase("a case this machine cannot run");
    ADD_FAILURE() << "the other case failed; its output held [  SKIPPED ] and (skipped)";
}

} // namespace
} // namespace vesk::test

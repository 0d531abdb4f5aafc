#pragma once

// How a test program says it skipped: by its exit code alone, never by a
// text in its output. ctest runs every GoogleTest case as a program of its
// own and takes a matching output pattern over a failing exit, so a failure
// that printed a skip's marker (a table's other case, a run on an X server
// shown whole) would read "Skipped". A program whose run skipped a test and
// failed nothing ends with kSkippedExit, the SKIP_RETURN_CODE every test of
// the suite carries (cmake/VeskTargets.cmake); one that failed anything
// fails.

#include <gtest/gtest.h>

#include <string>

namespace vesk::test {

// 77, as the Python modules' runner ends with (automation/python/run_module.py).
inline constexpr int kSkippedExit = 77;

// The exit code of a program whose tests ended with `result` (RUN_ALL_TESTS).
inline int ExitCodeOf(int result) {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (result != 0 || !unit.Passed()) return result != 0 ? result : 1;
    return unit.skipped_test_count() > 0 ? kSkippedExit : 0;
}

// Marks the running test skipped with `why` and lets it go on: for one case
// of a table that cannot run here while the others still do. A failure of
// another case still fails the test; a test that only skipped reads as
// skipped, with each case's reason in the list of skips `make test` ends with.
inline void SkipCase(const std::string& why) {
    GTEST_SKIP() << why;
}

// The message of a skip of the case `which` of a table: `why`, the same for
// every case it stops and every test, and the case on a line of its own, so
// that the list of skips (scripts/skipped-tests) gathers the cases under one
// reason and names each beside its test.
inline std::string CaseSkipped(const std::string& why, const std::string& which) {
    return why + "\n(the case: " + which + ")";
}
inline void SkipCase(const std::string& why, const std::string& which) {
    GTEST_SKIP() << CaseSkipped(why, which);
}

} // namespace vesk::test

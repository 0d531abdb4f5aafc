// The main() of the test programs that have none of their own: GoogleTest's,
// with the exit code of a run that skipped (support/Skips.h).
#include "support/Skips.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return vesk::test::ExitCodeOf(RUN_ALL_TESTS());
}

// The environment a test program needs, set before its tests start, so that
// the program run alone (build/default/tests/<folder>/<program>) runs as
// ctest runs it: the offscreen platform unless the caller names one (a run
// on an X server names xcb), the build's own Qt runtime folder, and the comma
// locale's folder. ctest gives the same as each test's properties
// (VESK_TEST_ENVIRONMENT, cmake/VeskTargets.cmake).
#include <cstdlib>

namespace {

const bool kTestEnvironmentSet = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", VESK_TEST_RUNTIME_DIR, 1);
#ifdef VESK_TEST_LOCPATH
    ::setenv("VESK_TEST_LOCPATH", VESK_TEST_LOCPATH, 0);
#endif
    return true;
}();

} // namespace

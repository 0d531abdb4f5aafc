#pragma once

// The suite's time factor: the sanitizers' builds run the tests up to ten
// times slower (ThreadSanitizer, the file tests that kill saves at each
// call), so their time limit is ten times as long (VESK_TEST_TIMEOUT,
// cmake/VeskTargets.cmake) and every bound a test sets on the wall clock,
// where no event or step clock can decide, is multiplied by it.

namespace vesk::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kTimeFactor = 10;
#else
inline constexpr int kTimeFactor = 1;
#endif

} // namespace vesk::test

// Test build only: lets a script put standards and devices on the calling
// thread's virtual instrument, as a person would connect them. Answers 1,
// or 0 for a description SimBackend::Connect does not know (the Python
// package raises ValueError then).
#include "automation/SimBackend.h"

extern "C" __attribute__((visibility("default"))) int VeskControl2Sim_Connect(const char* what) {
    if (what == nullptr) return 0;
    try {
        return vesk::ThreadSimBackend().Connect(what) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

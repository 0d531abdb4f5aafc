// Test build only: lets a script put standards and devices on the calling
// thread's virtual instrument, as a person would connect them.
#include "automation/SimBackend.h"

extern "C" __attribute__((visibility("default"))) int VeskControl2Sim_Connect(const char* what) {
    if (what == nullptr) return 0;
    try {
        return vesk::ThreadSimBackend().Connect(what) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

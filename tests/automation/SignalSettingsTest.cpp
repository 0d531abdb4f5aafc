// What the library leaves of its caller's process: the signal settings a
// program made, or left at their defaults, are the same after its saves.
#include "AutomationFixture.h"

#include <csignal>
#include <cstring>
#include <vector>

namespace vesk::test {
namespace {

// Every signal's disposition: ignored, default or a handler, and its flags.
struct Disposition {
    int queried = 0; // sigaction's answer: numbers the C library keeps answer -1
    void* handler = nullptr;
    int flags = 0;
    bool operator==(const Disposition&) const = default;
};

std::vector<Disposition> Dispositions() {
    std::vector<Disposition> all;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction now{};
        Disposition d;
        d.queried = ::sigaction(signal, nullptr, &now);
        if (d.queried == 0) {
            d.handler = (now.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(now.sa_sigaction)
                                                         : reinterpret_cast<void*>(now.sa_handler);
            d.flags = now.sa_flags;
        }
        all.push_back(d);
    }
    return all;
}

class SignalSettingsTest : public AutomationTest {};

// SIGXFSZ at its default first, as a C program has it (Python ignores it
// at its start): a library that set it to be ignored would show here.
TEST_F(SignalSettingsTest, SavesLeaveTheCallersSignalSettingsAsTheyWere) {
    struct sigaction before{};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &before), 0);
    std::signal(SIGXFSZ, SIG_DFL);
    const std::vector<Disposition> settings = Dispositions();
    OpenWithPlan();
    ASSERT_EQ(vna.SaveKit(home.File("a.kit"), 1), "OK");
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    ASSERT_EQ(vna.SaveCal(home.File("a.cal")), "OK");
    const std::vector<Disposition> after = Dispositions();
    ::sigaction(SIGXFSZ, &before, nullptr);
    for (int signal = 1; signal < NSIG; ++signal)
        EXPECT_TRUE(after[signal - 1] == settings[signal - 1])
            << "signal " << signal << " (" << strsignal(signal) << ")";
}

} // namespace
} // namespace vesk::test

// The late binding's table through the C interface: every method a client
// can name runs its own member function, with the argument count the member
// takes, and nothing runs for a slot or a count that is none of the table's.
#include "automation/ServerState.h"
#include "automation/VeskControl2.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

// The member the thread's last call ran, "" for none.
std::string MemberRun() {
    const char* member = ThreadServerState().lastMember;
    return member ? member : "";
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class MethodTable : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home.str().c_str(), 1);
        object = VeskControl2_Create();
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override {
        VeskControl2_Destroy(object);
        ThreadServerState().lastMember = nullptr;
    }
    // Calls a method by name with count empty values; the status.
    int Invoke(const std::string& name, int count) {
        const std::vector<VeskControl2_Value> args(count > 0 ? count : 1,
                                                   VeskControl2_Value{VC2_EMPTY, 0, 0, nullptr});
        char out[4096] = {};
        ThreadServerState().lastMember = nullptr;
        return VeskControl2_Invoke(object, name.c_str(), args.data(), count, out, sizeof out,
                                   nullptr);
    }
    TempDir home;
    VeskControl2_Object* object = nullptr;
};

TEST_F(MethodTable, EveryNameRunsItsOwnMember) {
    int slots = 0;
    for (; const char* name = VeskControl2_MethodName(slots); ++slots) {
        SCOPED_TRACE(name);
        EXPECT_EQ(VeskControl2_MethodSlot(name), slots);
        const int count = VeskControl2_MethodArgCount(slots);
        ASSERT_GE(count, 0);
        // Empty values convert to 0 and "": whatever the method answers to
        // them (a refusal of its own included), it is the method that ran.
        // Names are looked up without case.
        const int status = Invoke(Lower(name), count);
        EXPECT_NE(status, VC2_UNKNOWN_METHOD);
        EXPECT_NE(status, VC2_WRONG_ARGUMENT_COUNT);
        EXPECT_NE(MemberRun().find("VeskVNA_2::" + std::string(name) + "("), std::string::npos)
            << "ran " << MemberRun();

        // One argument more or fewer is refused before anything runs.
        EXPECT_EQ(Invoke(name, count + 1), VC2_WRONG_ARGUMENT_COUNT);
        EXPECT_EQ(MemberRun(), "");
        if (count > 0) {
            EXPECT_EQ(Invoke(name, count - 1), VC2_WRONG_ARGUMENT_COUNT);
            EXPECT_EQ(MemberRun(), "");
        }
    }
    EXPECT_GT(slots, 0);

    // Past the last slot there is no method: no name, no count, no call.
    EXPECT_EQ(VeskControl2_MethodArgCount(slots), -1);
    EXPECT_EQ(VeskControl2_MethodName(-1), nullptr);
    EXPECT_EQ(VeskControl2_MethodArgCount(-1), -1);
    char out[64] = {};
    for (int slot : {-1, slots, slots + 1}) {
        ThreadServerState().lastMember = nullptr;
        EXPECT_EQ(VeskControl2_InvokeSlot(object, slot, nullptr, 0, out, sizeof out, nullptr),
                  VC2_UNKNOWN_METHOD)
            << slot;
        EXPECT_EQ(MemberRun(), "");
    }
    for (const char* name : {"", "TestLimit", "TestLimitsX", "DLLVer "}) {
        EXPECT_EQ(VeskControl2_MethodSlot(name), -1) << name;
        EXPECT_EQ(Invoke(name, 0), VC2_UNKNOWN_METHOD) << name;
        EXPECT_EQ(MemberRun(), "");
    }
}

} // namespace
} // namespace vesk::test

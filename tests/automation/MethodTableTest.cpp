// The late binding's table through the C interface: every method a client
// can name runs its own member function, with the argument count the member
// takes, and nothing runs for a slot or a count that is none of the table's.
#include "automation/ServerOps.h"
#include "automation/ServerState.h"
#include "automation/VeskControl2.h"
#include "support/TempDir.h"

#include "TraceKeywords.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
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

// Each test starts from a fresh library state on its thread, whatever an
// earlier test of the program left there (a trace measured, a plan set),
// and leaves none to the next.
class MethodTable : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home.str().c_str(), 1);
        ResetThreadServerState();
        object = VeskControl2_Create();
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override {
        if (object != nullptr) VeskControl2_Destroy(object);
        ResetThreadServerState();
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

// What a C caller reads after a call: its status, LastError's source and
// description, and the answer.
struct Outcome {
    int status;
    std::string source, description, answer;
};

Outcome Last(int status, const char* answer = "") {
    char source[256] = {}, description[1024] = {};
    VeskControl2_LastError(source, sizeof source, description, sizeof description);
    return {status, source, description, answer};
}

VeskControl2_Value Text(const char* text) {
    return {VC2_TEXT, 0, 0, text};
}
VeskControl2_Value Number(double d) {
    return {VC2_DOUBLE, 0, d, nullptr};
}

class CCaller : public MethodTable {
protected:
    Outcome Call(const char* method, std::vector<VeskControl2_Value> args) {
        char out[4096] = {};
        ThreadServerState().lastMember = nullptr;
        const int status = VeskControl2_Invoke(
            object, method, args.data(), static_cast<int>(args.size()), out, sizeof out, nullptr);
        return Last(status, out);
    }
    // The instrument open with a plan of 51 points.
    void Open() {
        ASSERT_EQ(Call("FND", {}).answer, "1234");
        ASSERT_EQ(
            Call("SetFreqPlan", {Number(50), Number(60), Number(51), Number(-5), Number(15000)})
                .answer,
            "OK");
    }
};

// GetTrace names the argument it refuses and its value, as a method's
// refusal does; the source is the library's, never an inner function's.
TEST_F(CCaller, GetTraceNamesTheArgumentItRefuses) {
    Open();
    const struct {
        const char *para, *format;
        int memory, status;
        std::string description;
    } cases[] = {
        {"S13", "LOGMAG", 0, 13, "para = \"S13\": not S11, S21, S12 or S22"},
        {" S11", "LOGMAG", 0, 13, "para = \" S11\": not S11, S21, S12 or S22"},
        {"RAWDATA", "LOGMAG", 0, 13, "para = \"RAWDATA\": not S11, S21, S12 or S22"},
        {"S11", "XX", 0, 13, "format = \"XX\": not " + TableKeywords(AnyKeywordRow, "COMPLEX")},
        {"S11", "TD", 1, 13,
         "format = \"TD\": not " + TableKeywords(MemoryKeywordRow, "COMPLEX") +
             " (a memory trace has no time domain)"},
        {"s21", "td", 0, 5, "format = \"TD\": the time domain needs a plan of 1024 points, not 51"},
    };
    std::vector<double> x(51), y(51), y2(51);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.para) + ", " + c.format);
        int count = -1;
        const Outcome o = Last(VeskControl2_GetTrace(object, c.para, c.format, c.memory, x.data(),
                                                     y.data(), y2.data(), 51, &count));
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.source, "VeskControl2");
        EXPECT_EQ(o.description, c.description);
    }
    // Known ones in any case read the trace. A memory trace before any
    // SaveToMem gives the numbers of an empty memory (-200 dB) with the reason
    // they are no stored trace, as GetMem does; the memory once one is
    // stored leaves none. The corrected trace, with nothing measured, gives
    // its numbers with that reason.
    const std::string empty =
        "no trace is stored in memory (SaveToMem first): the values read are not of a stored "
        "trace (an empty memory reads -200 dB)";
    // Nothing is measured on this thread "yet"; once a trace was, what the
    // plan set since left is named.
    const std::string unmeasured[] = {
        "nothing measured yet: Measure first (the values read are not of a measurement; an "
        "unmeasured trace reads -200 dB)",
        "nothing measured since the plan was set: Measure first (the values read are not of a "
        "measurement; an unmeasured trace reads -200 dB)"};
    char answer[64] = {};
    for (const bool stored : {false, true}) {
        if (stored) {
            // A trace is stored as a Measure leaves it; then the plan is set
            // again, and the corrected trace holds no measurement.
            ServerState& st = ThreadServerState();
            st.traces.Measured[3] = true;
            st.traces.under = ops::ConditionsNow(st);
            ASSERT_EQ(Call("SaveToMem", {Text("S22")}).answer, "OK");
            ops::ForgetMeasured(st, "since the plan was set");
        }
        for (const int memory : {0, 1}) {
            for (const char* format : {"logmag", "COMPLEX", "Gd"}) {
                SCOPED_TRACE(std::string(format) + (memory ? " memory" : "") +
                             (stored ? " stored" : ""));
                int count = -1;
                const Outcome o = Last(VeskControl2_GetTrace(
                    object, "s22", format, memory, x.data(), y.data(), y2.data(), 51, &count));
                EXPECT_EQ(o.status, VC2_OK);
                EXPECT_EQ(count, 51);
                const bool reason = !memory || !stored;
                EXPECT_EQ(o.source, reason ? "VeskVNA_2" : "");
                EXPECT_EQ(o.description, !memory ? unmeasured[stored] : reason ? empty : "");
            }
        }
        // GetMem says the same of the same values.
        const VeskControl2_Value pnt{VC2_INT, 1, 0, nullptr};
        ASSERT_EQ(VeskControl2_Invoke(object, "GetMem",
                                      std::vector{Text("S22"), Text("LOGMAG"), pnt}.data(), 3,
                                      answer, sizeof answer, nullptr),
                  VC2_OK);
        EXPECT_EQ(Last(VC2_OK).description, stored ? "" : empty);
        if (!stored) {
            EXPECT_STREQ(answer, "50000000,-200");
        }
    }
    // Before a SaveToMem the trace is -200 dB at every point: the values stand.
}

// A NULL or empty name, a NULL argument of GetTrace and a wrong count are
// refused saying what is missing or wrong; an empty value is shown as such.
TEST_F(CCaller, WhatIsMissingIsNamed) {
    Open();
    char out[64] = {};
    for (const auto& [name, description] :
         {std::pair<const char*, const char*>{nullptr, "Unknown method: the name is NULL"},
          {"", "Unknown method: the name is empty"},
          {"TestLimit", "Unknown method TestLimit"}}) {
        const Outcome o =
            Last(VeskControl2_Invoke(object, name, nullptr, 0, out, sizeof out, nullptr));
        EXPECT_EQ(o.status, VC2_UNKNOWN_METHOD);
        EXPECT_EQ(o.description, description);
    }
    // A slot past either end is named by its number, with the slots there
    // are (read from the table); the slots at the ends run.
    int slots = 0;
    while (VeskControl2_MethodName(slots) != nullptr)
        ++slots;
    ASSERT_GT(slots, 0);
    const std::string there = ": no such method (slots 0 to " + std::to_string(slots - 1) + ")";
    const int far = std::numeric_limits<int>::max();
    for (const auto& [slot, status, description] :
         {std::tuple<int, int, std::string>{far, VC2_UNKNOWN_METHOD,
                                            "slot = " + std::to_string(far) + there},
          {slots, VC2_UNKNOWN_METHOD, "slot = " + std::to_string(slots) + there},
          {-1, VC2_UNKNOWN_METHOD, "slot = -1" + there},
          {0, VC2_OK, ""}}) {
        SCOPED_TRACE(slot);
        const Outcome o =
            Last(VeskControl2_InvokeSlot(object, slot, nullptr, 0, out, sizeof out, nullptr));
        EXPECT_EQ(o.status, status);
        EXPECT_EQ(o.description, description);
    }
    const struct {
        const char* method;
        int count;
        const char* description;
    } counts[] = {{"GetInfo", 0, "GetInfo takes 1 argument"},
                  {"DLLVer", 1, "DLLVer takes 0 arguments"},
                  {"SetEnhance", 1, "SetEnhance takes 2 arguments"}};
    for (const auto& c : counts) {
        EXPECT_EQ(Invoke(c.method, c.count), VC2_WRONG_ARGUMENT_COUNT);
        EXPECT_EQ(Last(0).description, c.description);
    }
    // A VC2_EMPTY value converts to 0; a reason that quotes it says it was empty.
    const VeskControl2_Value empty{VC2_EMPTY, 0, 0, nullptr};
    EXPECT_EQ(
        Call("SetFreqPlan", {Number(1000), Number(1), empty, Number(0), Number(1000)}).description,
        "i = (empty): not 2 to 10001 points");
    EXPECT_EQ(Call("SetEnhance", {Text("AVER"), empty}).description,
              "k = (empty): AVER takes 1 to 254 averages");

    std::vector<double> x(51), y(51);
    const struct {
        const char *para, *format;
        double *x, *y;
        int capacity, status;
        const char* description;
    } traces[] = {
        {nullptr, "LOGMAG", x.data(), y.data(), 51, VC2_BAD_ARGUMENT,
         "para = NULL: no text; give \"S11\", \"S21\", \"S12\" or \"S22\""},
        {"S21", nullptr, x.data(), y.data(), 51, VC2_BAD_ARGUMENT,
         "format = NULL: no text; give a format of GetData (\"LOGMAG\", \"PHASE\" ...) or "
         "\"COMPLEX\""},
        {"S21", "LOGMAG", nullptr, y.data(), 51, VC2_BAD_ARGUMENT,
         "x = NULL: no array for the 51 points of the trace"},
        {"S21", "LOGMAG", x.data(), nullptr, 51, VC2_BAD_ARGUMENT,
         "y = NULL: no array for the 51 points of the trace"},
        // Asking for the count alone: no arrays and no room.
        {"S21", "LOGMAG", nullptr, nullptr, 0, VC2_BUFFER_TOO_SMALL,
         "capacity = 0: the arrays hold fewer than the 51 points of the trace; count says how "
         "many"},
        {"S21", "LOGMAG", x.data(), y.data(), 50, VC2_BUFFER_TOO_SMALL,
         "capacity = 50: the arrays hold fewer than the 51 points of the trace; count says how "
         "many"},
        {"S21", "LOGMAG", x.data(), y.data(), -3, VC2_BUFFER_TOO_SMALL,
         "capacity = -3: the arrays hold fewer than the 51 points of the trace; count says how "
         "many"},
        // A complex trace's imaginary parts have no array of their own.
        {"S21", "COMPLEX", x.data(), y.data(), 51, VC2_BAD_ARGUMENT,
         "y2 = NULL: no array for the imaginary parts of the 51 points of the trace"},
        // Nothing is measured on this thread: the numbers come with that reason.
        {"S21", "LOGMAG", x.data(), y.data(), 51, VC2_OK,
         "nothing measured yet: Measure first (the values read are not of a measurement; an "
         "unmeasured trace reads -200 dB)"},
    };
    for (const auto& t : traces) {
        SCOPED_TRACE(t.description);
        int count = -1;
        const Outcome o = Last(VeskControl2_GetTrace(object, t.para, t.format, 0, t.x, t.y, nullptr,
                                                     t.capacity, &count));
        EXPECT_EQ(o.status, t.status);
        EXPECT_EQ(o.description, t.description);
    }
}

// Each NULL a C caller can pass is named: the object, the arguments of a
// method that takes them, the result buffer (the method has run, and its
// answer is read by VeskControl2_LastResult).
TEST_F(CCaller, ANullIsNamed) {
    int count = -1;
    double x[1], y[1];
    EXPECT_EQ(Last(VeskControl2_GetTrace(nullptr, "S21", "LOGMAG", 0, x, y, nullptr, 1, &count))
                  .description,
              "object = NULL: no object; give one VeskControl2_Create made");
    char out[64] = {};
    std::size_t length = 0;
    EXPECT_EQ(Last(VeskControl2_Invoke(nullptr, "DLLVer", nullptr, 0, out, sizeof out, &length))
                  .description,
              "object = NULL: no object; give one VeskControl2_Create made");
    const Outcome noArgs =
        Last(VeskControl2_Invoke(object, "GetInfo", nullptr, 1, out, sizeof out, &length));
    EXPECT_EQ(noArgs.status, VC2_BAD_ARGUMENT);
    EXPECT_EQ(noArgs.description, "args = NULL: no array for the 1 argument of GetInfo");
    EXPECT_EQ(Last(VeskControl2_Invoke(object, "GetInfo", nullptr, -1, out, sizeof out, &length))
                  .description,
              "argCount = -1: not a number of arguments");
    // No arguments need no array.
    EXPECT_EQ(VeskControl2_Invoke(object, "DLLVer", nullptr, 0, out, sizeof out, &length), VC2_OK);

    const Outcome noBuffer =
        Last(VeskControl2_Invoke(object, "DLLVer", nullptr, 0, nullptr, 0, &length));
    EXPECT_EQ(noBuffer.status, VC2_BUFFER_TOO_SMALL);
    EXPECT_EQ(noBuffer.description,
              "result = NULL: no buffer for the answer of 13 bytes; VeskControl2_LastResult reads "
              "it");
    EXPECT_EQ(length, 13u);
    EXPECT_EQ(VeskControl2_LastResult(out, sizeof out, nullptr), VC2_OK);
    EXPECT_STREQ(out, "V1.5 Feb 2019");
    // A buffer that is there but short is named by its size.
    char small[4] = {};
    EXPECT_EQ(Last(VeskControl2_Invoke(object, "DLLVer", nullptr, 0, small, sizeof small, &length))
                  .description,
              "resultSize = 4: too small for the answer of 13 bytes; VeskControl2_LastResult "
              "reads it");
    // So is a failure text too long for it; its reason is kept with it, and
    // the answer read whole brings it back as the last error, as a buffer
    // large enough would have given it. A read cut short again does not.
    const std::vector<VeskControl2_Value> setRef = {Text("S13"), Text("0.1")};
    const Outcome refused =
        Last(VeskControl2_Invoke(object, "SetRef", setRef.data(), 2, small, sizeof small, &length));
    EXPECT_EQ(refused.status, VC2_BUFFER_TOO_SMALL);
    EXPECT_EQ(refused.description,
              "resultSize = 4: too small for the answer of 5 bytes; VeskControl2_LastResult "
              "reads it, and then VeskControl2_LastError its reason");
    EXPECT_EQ(VeskControl2_LastResult(small, sizeof small, nullptr), VC2_BUFFER_TOO_SMALL);
    EXPECT_EQ(Last(VC2_OK).description, refused.description);
    EXPECT_EQ(VeskControl2_LastResult(out, sizeof out, nullptr), VC2_OK);
    EXPECT_STREQ(out, "Error");
    char source[64] = {}, description[256] = {};
    EXPECT_EQ(VeskControl2_LastError(source, sizeof source, description, sizeof description),
              VC2_OK);
    EXPECT_STREQ(source, "VeskVNA_2");
    EXPECT_STREQ(description, "para = \"S13\": not S11, S21, S12 or S22");
    // Read again, or after another call, the answer brings no reason back.
    ASSERT_EQ(VeskControl2_Invoke(object, "DLLVer", nullptr, 0, out, sizeof out, &length), VC2_OK);
    EXPECT_EQ(VeskControl2_LastResult(out, sizeof out, nullptr), VC2_OK);
    EXPECT_EQ(Last(VC2_OK).description, "");
}

// Every failure of VeskControl2_Message is recorded for LastError, naming
// its argument, whatever status it returns; what fits is still written.
TEST_F(CCaller, AMessageThatCannotBeReadNamesTheArgument) {
    Open();
    // One box: the thru step's prompt (the thread's list cleared first).
    ASSERT_EQ(VeskControl2_ClearMessages(object), VC2_OK);
    ASSERT_EQ(Call("MeasCal", {Text("S21"), Text("THRU")}).status, VC2_OK);
    ASSERT_EQ(VeskControl2_MessageCount(object), 1);
    char whole[4096] = {};
    ASSERT_EQ(VeskControl2_Message(object, 0, whole, sizeof whole), VC2_OK);
    const std::string message = whole, size = std::to_string(message.size());
    ASSERT_GT(message.size(), 4u);
    char small[4] = {};
    const struct {
        int index;
        char* text;
        std::size_t textSize;
        int status;
        std::string description;
    } cases[] = {
        {0, nullptr, 100, VC2_BUFFER_TOO_SMALL,
         "text = NULL: no buffer for the message of " + size + " bytes"},
        {0, nullptr, 0, VC2_BUFFER_TOO_SMALL,
         "text = NULL: no buffer for the message of " + size + " bytes"},
        {0, small, sizeof small, VC2_BUFFER_TOO_SMALL,
         "textSize = 4: too small for the message of " + size + " bytes; what fits is written"},
        {1, whole, sizeof whole, VC2_BAD_ARGUMENT,
         "index = 1: no such message (VeskControl2_MessageCount answers 1)"},
        {-1, whole, sizeof whole, VC2_BAD_ARGUMENT,
         "index = -1: no such message (VeskControl2_MessageCount answers 1)"},
        {0, whole, sizeof whole, VC2_OK, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const Outcome o = Last(VeskControl2_Message(object, c.index, c.text, c.textSize));
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.source, c.status == VC2_OK ? "" : "VeskControl2");
        EXPECT_EQ(o.description, c.description);
    }
    EXPECT_EQ(std::string(small), message.substr(0, 3));
}

// A value of no kind the header names, or a text without its text, is the
// caller's mistake: refused naming the argument, and the method never runs
// (once it read an empty text in its place). The kinds at both ends stand.
TEST_F(CCaller, AValueOfNoKindIsRefusedNamingTheArgument) {
    const struct {
        VeskControl2_Value value;
        const char* description; // nullptr: taken
    } cases[] = {
        {{99, 0, 0, "FREQPLAN"},
         "argument 1 (para): the kind 99 is none of VC2_EMPTY, "
         "VC2_BOOL, VC2_INT, VC2_DOUBLE or VC2_TEXT"},
        {{5, 0, 0, "FREQPLAN"},
         "argument 1 (para): the kind 5 is none of VC2_EMPTY, VC2_BOOL, "
         "VC2_INT, VC2_DOUBLE or VC2_TEXT"},
        {{-1, 0, 0, "FREQPLAN"},
         "argument 1 (para): the kind -1 is none of VC2_EMPTY, "
         "VC2_BOOL, VC2_INT, VC2_DOUBLE or VC2_TEXT"},
        {{VC2_TEXT, 0, 0, nullptr}, "argument 1 (para): a VC2_TEXT value whose text is NULL"},
        {{VC2_TEXT, 0, 0, "FREQPLAN"}, nullptr},
        {{VC2_EMPTY, 0, 0, nullptr}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.kind);
        const Outcome o = Call("GetInfo", {c.value});
        if (c.description == nullptr) {
            EXPECT_GE(o.status, 0);
            EXPECT_NE(MemberRun(), "");
            continue;
        }
        EXPECT_EQ(o.status, VC2_BAD_ARGUMENT);
        EXPECT_EQ(o.description, c.description);
        EXPECT_EQ(MemberRun(), "");
    }
    // The second argument is named as such; a wrong count is still refused as one.
    EXPECT_EQ(Call("SetEnhance", {Text("AVER"), {99, 0, 0, nullptr}}).description,
              "argument 2 (k): the kind 99 is none of VC2_EMPTY, VC2_BOOL, VC2_INT, VC2_DOUBLE "
              "or VC2_TEXT");
    EXPECT_EQ(Call("GetInfo", {{99, 0, 0, nullptr}, Text("x")}).status, VC2_WRONG_ARGUMENT_COUNT);
}

// Every number is converted by one routine: a C caller reads which argument,
// its value and the rule, whether the method fails the call (error 13 or 6)
// or answers a failure text with that reason; at the type's very edge the
// value is taken.
TEST_F(CCaller, ANumberThatCannotBeConvertedNamesTheArgument) {
    Open();
    const double nan = std::nan("");
    const std::vector<VeskControl2_Value> zconv = {Number(50), Number(75), Number(0), Number(0),
                                                   Number(0),  Number(0),  Number(0), Number(0),
                                                   Number(0),  Number(0)};
    auto with = [](std::vector<VeskControl2_Value> args, std::size_t at, VeskControl2_Value v) {
        args[at] = v;
        return args;
    };
    const struct {
        const char* method;
        std::vector<VeskControl2_Value> args;
        int status;
        const char* answer; // of a method that answers rather than fails
        const char* description;
    } cases[] = {
        {"GetData",
         {Text("S21"), Text("LOGMAG"), Text("abc")},
         13,
         "",
         "Pnt = \"abc\": not a number (Type mismatch)"},
        {"GetData",
         {Text("S21"), Text("LOGMAG"), Number(32767.5)},
         6,
         "",
         "Pnt = 32767.5: outside -32768 to 32767, a 16-bit whole number (Overflow)"},
        {"GetData",
         {Text("S21"), Text("LOGMAG"), Number(nan)},
         6,
         "",
         "Pnt = NaN: not a finite number (Overflow)"},
        // At the edge: taken, then refused by the method's own rule.
        {"GetData",
         {Text("S21"), Text("LOGMAG"), Number(32767.4)},
         0,
         "Error",
         "Pnt = 32767: beyond the plan's 51 points"},
        // A typed argument, converted before the method runs.
        {"SelectKit",
         {Text("x.kit"), Text("one")},
         13,
         "",
         "port = \"one\": not a number (Type mismatch)"},
        {"ZConversion", with(zconv, 8, Text("1e999x")), 13, "",
         "A22R = \"1e999x\": not a number (Type mismatch)"},
        // A number written out beyond the double range is one all the same.
        {"ZConversion", with(zconv, 8, Text("1e999")), 6, "",
         "A22R = \"1e999\": beyond a 64-bit float (Overflow)"},
        {"SetCWmode",
         {Text("-1e400"), Number(101), Number(0), Number(1)},
         6,
         "",
         "f = \"-1e400\": beyond a 64-bit float (Overflow)"},
        {"GetData",
         {Text("S21"), Text("LOGMAG"), Text(" 9.5e99999 ")},
         6,
         "",
         "Pnt = \" 9.5e99999 \": beyond a 64-bit float (Overflow)"},
        {"SetFreqPlan",
         {Text("1e400"), Number(60), Number(51), Number(-5), Number(15000)},
         0,
         "Error (invalid value)",
         "Fstart = \"1e400\": beyond a 64-bit float (Overflow)"},
        {"SetCWmode",
         {Number(1000), Number(3e9), Number(0), Number(1)},
         6,
         "",
         "i = 3000000000: outside -2147483648 to 2147483647, a 32-bit whole number (Overflow)"},
        {"SetEnhance",
         {Text("TDTIME"), Text("nan,5")},
         13,
         "",
         "k = \"nan,5\": t1 = \"nan\": not a number (Type mismatch)"},
        {"SetEnhance",
         {Text("TDTIME"), Text("1,abc")},
         13,
         "",
         "k = \"1,abc\": t2 = \"abc\": not a number (Type mismatch)"},
        {"SetEnhance",
         {Text("SMOO"), Number(1e39)},
         6,
         "",
         "k = 1E+39: outside -3.402823E+38 to 3.402823E+38, a 32-bit float (Overflow)"},
        // Methods that answer: the same words are the reason.
        {"SetFreqPlan",
         {Number(50), Number(60), Number(nan), Number(-5), Number(15000)},
         0,
         "Error (invalid value)",
         "i = NaN: not a finite number"},
        {"SetFreqPlan",
         {Number(nan), Number(60), Number(51), Number(-5), Number(15000)},
         0,
         "Error (invalid value)",
         "Fstart = NaN: not a finite number"},
        {"ZConversion", with(zconv, 0, Number(-75)), 0, "Error",
         "ZoNew = 75: ZoOld + ZoNew is 0 ohm, and the conversion divides by it"},
        {"ZConversion", with(zconv, 1, Text("x")), 0, "Error",
         "ZoNew = \"x\": not a number (Type mismatch)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const Outcome o = Call(c.method, c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.answer, c.answer);
        EXPECT_EQ(o.source, c.status == 0 ? "VeskVNA_2" : "VeskControl2");
        EXPECT_EQ(o.description, c.description);
    }
    // The reason names nobody else's argument: ZConversion(-50, 50) too.
    EXPECT_EQ(Call("ZConversion", with(with(zconv, 0, Number(-50)), 1, Number(50))).description,
              "ZoNew = 50: ZoOld + ZoNew is 0 ohm, and the conversion divides by it");
    // Any other pair of impedances converts, negative ones included.
    EXPECT_EQ(Call("ZConversion", with(with(zconv, 0, Number(-50)), 1, Number(49))).status, 0);
}

} // namespace
} // namespace vesk::test

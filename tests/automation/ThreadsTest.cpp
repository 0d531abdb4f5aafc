// The C interface across threads: objects that outlive their thread, Destroy
// while a call runs, two threads saving one file at once, and the failure
// each call leaves for its thread. Run under the sanitizers too, where a use
// of freed memory is a failure.
#include "automation/VeskControl2.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

VeskControl2_Value Text(const char* t) {
    return {VC2_TEXT, 0, 0, t};
}
VeskControl2_Value Number(double d) {
    return {VC2_DOUBLE, 0, d, nullptr};
}

struct Answer {
    int status;
    std::string text;
};

Answer Call(VeskControl2_Object* o, const char* method,
            const std::vector<VeskControl2_Value>& args = {}) {
    char out[4096] = {};
    const int status = VeskControl2_Invoke(o, method, args.empty() ? nullptr : args.data(),
                                           static_cast<int>(args.size()), out, sizeof out, nullptr);
    return {status, out};
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class CInterfaceThreads : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("HOME", home.str().c_str(), 1); }
    TempDir home;
};

// The owner thread ends (its state is freed) and later threads, one of them
// usually given the owner's thread id, call the object: every call is
// refused, none reads the freed state.
TEST_F(CInterfaceThreads, AnObjectWhoseThreadEndedRefusesEveryCall) {
    VeskControl2_Object* object = nullptr;
    std::thread::id ownerId;
    std::thread owner([&] {
        object = VeskControl2_Create();
        ownerId = std::this_thread::get_id();
        EXPECT_EQ(Call(object, "DLLVer").status, VC2_OK);
    });
    owner.join();
    ASSERT_NE(object, nullptr);

    bool sameIdSeen = false;
    for (int attempt = 0; attempt < 20 && !sameIdSeen; ++attempt) {
        std::vector<int> statuses;
        std::thread later([&] {
            // A thread of its own state, as a client's next thread would be.
            VeskControl2_Object* mine = VeskControl2_Create();
            EXPECT_EQ(Call(mine, "DLLVer").status, VC2_OK);
            sameIdSeen = std::this_thread::get_id() == ownerId;
            statuses = {Call(object, "DLLVer").status,
                        Call(object, "GetInfo", {Text("AVERSET")}).status,
                        VeskControl2_MessageCount(object),
                        VeskControl2_ClearMessages(object),
                        VeskControl2_SetMessageCallback(object, nullptr, nullptr),
                        VeskControl2_RequestStop(object)};
            VeskControl2_Destroy(mine);
        });
        later.join();
        for (int status : statuses)
            EXPECT_EQ(status, VC2_WRONG_THREAD);
    }
    // Where the id came back the check by id alone would have let the calls in.
    if (!sameIdSeen) std::fprintf(stderr, "note: no later thread got the owner's id\n");

    EXPECT_EQ(Call(object, "DLLVer").status, VC2_WRONG_THREAD);
    EXPECT_EQ(VeskControl2_RequestStop(object), VC2_WRONG_THREAD);
    char source[64], description[256];
    EXPECT_EQ(VeskControl2_LastError(source, sizeof source, description, sizeof description),
              VC2_WRONG_THREAD);
    VeskControl2_Destroy(object);
}

// A call that shows a message box: DoP1dBCal without a calibration says so
// and answers "Error".
constexpr const char* kCallWithABox = "DoP1dBCal";
const std::vector<VeskControl2_Value> kBoxArgs = {Number(0), Number(0), Number(0)};

struct SlowBox {
    std::atomic<bool> inBox{false};
    std::atomic<bool> leaving{false};
    VeskControl2_Object* object = nullptr;
    bool destroyInside = false;
    // Where Destroy comes from another thread: that thread, whether it has
    // called Destroy and whether Destroy came back; and what the box saw.
    pid_t destroyer = 0;
    std::atomic<bool> destroying{false}, destroyed{false};
    std::atomic<bool> sawDestroyWaiting{false}, sawDestroyBack{false};
};

// Whether the thread `tid` of this process is blocked in a system call.
bool BlockedInSystemCall(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return in >> number && number >= 0;
}

int AnswerSlowly(void* user, const char*, const char*, int, int) {
    auto* box = static_cast<SlowBox*>(user);
    box->inBox = true;
    if (box->destroyInside) VeskControl2_Destroy(box->object);
    if (box->destroyer != 0) {
        // The box stays up until Destroy is seen waiting for it, and a
        // moment more, however late the other thread comes.
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !box->destroyed && std::chrono::steady_clock::now() < until;) {
            if (box->destroying && BlockedInSystemCall(box->destroyer)) {
                box->sawDestroyWaiting = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    box->sawDestroyBack = box->destroyed.load();
    box->leaving = true;
    return -1;
}

TEST_F(CInterfaceThreads, DestroyOnAnotherThreadWaitsForTheRunningCall) {
    SlowBox box;
    box.destroyer = ::gettid();
    Answer answer{};
    std::thread owner([&] {
        box.object = VeskControl2_Create();
        VeskControl2_SetMessageCallback(box.object, AnswerSlowly, &box);
        answer = Call(box.object, kCallWithABox, kBoxArgs);
    });
    while (!box.inBox)
        std::this_thread::yield();
    box.destroying = true;
    VeskControl2_Destroy(box.object);
    box.destroyed = true;
    // Destroy came back only after the call had left the box.
    EXPECT_TRUE(box.leaving);
    owner.join();
    EXPECT_TRUE(box.sawDestroyWaiting) << "Destroy was never seen waiting: the case was not tried";
    EXPECT_FALSE(box.sawDestroyBack) << "Destroy came back while the box was up";
    EXPECT_EQ(answer.status, VC2_OK);
    EXPECT_EQ(answer.text, "Error");
}

TEST_F(CInterfaceThreads, DestroyFromTheObjectsOwnCallbackReleasesItWhenTheCallEnds) {
    SlowBox box;
    box.destroyInside = true;
    Answer answer{};
    std::thread owner([&] {
        box.object = VeskControl2_Create();
        VeskControl2_SetMessageCallback(box.object, AnswerSlowly, &box);
        answer = Call(box.object, kCallWithABox, kBoxArgs);
    });
    owner.join();
    EXPECT_TRUE(box.leaving);
    EXPECT_EQ(answer.status, VC2_OK);
    EXPECT_EQ(answer.text, "Error");
}

// What LastError answers in full: the status, the source and the description.
struct Failure {
    int status;
    std::string source, description;
    bool operator==(const Failure&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << f.status << ", \"" << f.source << "\", \"" << f.description << "\"";
}
// Read whole, however long: a reason quotes a file's name, as long as the
// temporary folder's. LastError says nothing of a text it cut, so a text
// that fills its buffer is asked again with a buffer twice as large.
Failure LastFailure() {
    std::string source(64, '\0'), description(256, '\0');
    for (;;) {
        const int status = VeskControl2_LastError(source.data(), source.size(), description.data(),
                                                  description.size());
        const std::size_t sourceLength = std::strlen(source.c_str()),
                          descriptionLength = std::strlen(description.c_str());
        if (sourceLength + 1 < source.size() && descriptionLength + 1 < description.size())
            return {status, source.substr(0, sourceLength),
                    description.substr(0, descriptionLength)};
        source.assign(2 * source.size(), '\0');
        description.assign(2 * description.size(), '\0');
    }
}
std::pair<int, std::string> LastError() {
    const Failure f = LastFailure();
    return {f.status, f.description};
}

// A callback that makes a call of its own, which fails (no such message).
int FailInside(void* user, const char*, const char*, int, int) {
    char text[16];
    VeskControl2_Message(static_cast<VeskControl2_Object*>(user), 9999, text, sizeof text);
    return -1;
}

// Every entry point starts with no failure: the reason of a method's
// refusal lasts until the next call of the interface, whichever it is, and
// what a callback's own call left is not the failure of the method that
// called the callback.
TEST_F(CInterfaceThreads, EveryCallStartsWithNoFailure) {
    std::thread owner([] {
        VeskControl2_Object* object = VeskControl2_Create();
        ASSERT_EQ(Call(object, "FND").text, "1234");
        ASSERT_EQ(Call(object, "SetFreqPlan",
                       {Number(100), Number(1), Number(101), Number(0), Number(1000)})
                      .text,
                  "OK");
        const std::vector<VeskControl2_Value> refused = {Number(1000), Number(1), Number(101),
                                                         Number(7), Number(1000)};
        double x[101], y[101];
        int count = 0;
        const struct {
            const char* what;
            std::function<bool()> ran; // the call answered as it does without a failure
            const char* source = "";   // a method's answer names the object's class
            const char* description = "";
        } calls[] = {
            // Nothing is measured on this thread: the numbers come with
            // their own reason.
            {"GetTrace",
             [&] {
                 return VeskControl2_GetTrace(object, "S21", "LOGMAG", 0, x, y, nullptr, 101,
                                              &count) == VC2_OK;
             },
             "VeskVNA_2",
             "nothing measured yet: Measure first (the values read are not of a measurement; an "
             "unmeasured trace reads -200 dB)"},
            {"MessageCount", [&] { return VeskControl2_MessageCount(object) >= 0; }},
            {"ClearMessages", [&] { return VeskControl2_ClearMessages(object) == VC2_OK; }},
            {"SetPollCallback",
             [&] { return VeskControl2_SetPollCallback(object, nullptr, nullptr) == VC2_OK; }},
            {"MethodSlot", [] { return VeskControl2_MethodSlot("DLLVer") == 0; }},
            {"InterfaceVersion", [] { return VeskControl2_InterfaceVersion() == 2; }},
            {"Invoke", [&] { return Call(object, "DLLVer").status == VC2_OK; }, "VeskVNA_2"},
        };
        for (const auto& c : calls) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(Call(object, "SetFreqPlan", refused).text, "Error (invalid value)");
            ASSERT_EQ(LastFailure(), (Failure{VC2_OK, "VeskVNA_2", "P = 7: outside -20 to 6 dBm"}));
            EXPECT_TRUE(c.ran());
            EXPECT_EQ(LastFailure(), (Failure{VC2_OK, c.source, c.description}));
        }
        // A method that answers, its box's callback having had a call refused.
        ASSERT_EQ(VeskControl2_SetMessageCallback(object, FailInside, object), VC2_OK);
        const Answer boxed = Call(object, kCallWithABox, kBoxArgs);
        EXPECT_EQ(boxed.status, VC2_OK);
        EXPECT_EQ(boxed.text, "Error");
        EXPECT_EQ(LastFailure().status, VC2_OK);
        ASSERT_EQ(VeskControl2_SetMessageCallback(object, nullptr, nullptr), VC2_OK);
        Call(object, "CloseVNA");
        VeskControl2_Destroy(object);
    });
    owner.join();
}

// A reason that quotes a file's text shows each byte other than printable
// ASCII as '?', and one naming a NUL in a Touchstone row names its byte: a
// NUL no longer ends the description a C caller reads, and an escape
// reaches no terminal or log raw.
TEST_F(CInterfaceThreads, AReasonQuotingAFileShowsItsControlBytesAsQuestionMarks) {
    const std::string nul = home.File("nulrow.s2p"), esc = home.File("escrow.s2p");
    std::ofstream(nul, std::ios::binary) << std::string("# MHz S RI R 50\n0") + '\0' + "abc 1 0\n";
    std::ofstream(esc, std::ios::binary) << "# MHz S RI R 50\n1 \x1b[2J 0\n";
    std::thread owner([&] {
        VeskControl2_Object* object = VeskControl2_Create();
        ASSERT_EQ(Call(object, "FND").text, "1234");
        const struct {
            std::string file, reason;
        } cases[] = {
            // Zeros are named as such, never quoted. The file is named as
            // every message names one: a long name (a long temporary
            // folder's) by its start and its length.
            {nul, "Cannot read " + ShownFileName(nul) +
                      ": the file holds a zero byte at byte 18 and is damaged"},
            {esc, "Cannot read " + ShownFileName(esc) + ": \"?[2J\" is not a number (line 2)"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            EXPECT_EQ(Call(object, "SetEnhance", {Text("DEM1"), Text(c.file.c_str())}).text,
                      "Error");
            EXPECT_EQ(LastFailure(), (Failure{VC2_OK, "VeskVNA_2", c.reason}));
        }
        Call(object, "CloseVNA");
        VeskControl2_Destroy(object);
    });
    owner.join();
}

// Two threads release one object at once, over and over: it is freed once
// (the sanitizer builds see a second free), the other Destroy is refused,
// and so is every call of the released object.
TEST_F(CInterfaceThreads, AnObjectIsReleasedOnceWhoeverReleasesIt) {
    std::thread owner([] {
        for (int round = 0; round < 500; ++round) {
            VeskControl2_Object* object = VeskControl2_Create();
            std::atomic<bool> go{false};
            std::pair<int, std::string> errors[2];
            auto release = [&](int which) {
                while (!go)
                    std::this_thread::yield();
                VeskControl2_Destroy(object);
                errors[which] = LastError();
            };
            std::thread a(release, 0), b(release, 1);
            go = true;
            a.join();
            b.join();
            // One of them released it, the other was refused.
            const int refused =
                (errors[0].first == VC2_BAD_ARGUMENT) + (errors[1].first == VC2_BAD_ARGUMENT);
            ASSERT_EQ(refused, 1) << "round " << round;
        }
        VeskControl2_Object* object = VeskControl2_Create();
        VeskControl2_Destroy(object);
        EXPECT_EQ(LastError().first, VC2_OK);
        VeskControl2_Destroy(object);
        EXPECT_EQ(LastError(),
                  std::make_pair(VC2_BAD_ARGUMENT, std::string("The object was destroyed")));
        EXPECT_EQ(Call(object, "DLLVer").status, VC2_BAD_ARGUMENT);
        EXPECT_EQ(LastError().second, "The object was destroyed");
        EXPECT_EQ(VeskControl2_RequestStop(object), VC2_BAD_ARGUMENT);
        EXPECT_EQ(VeskControl2_MessageCount(object), VC2_BAD_ARGUMENT);
    });
    owner.join();
}

// A handle is never given to another object: a stale copy's second
// Destroy is refused even when the new object took the old one's memory,
// and the new object goes on working.
TEST_F(CInterfaceThreads, AStaleHandleNeverReachesANewObject) {
    std::thread owner([] {
        std::set<VeskControl2_Object*> handles;
        for (int round = 0; round < 200; ++round) {
            VeskControl2_Object* stale = VeskControl2_Create();
            VeskControl2_Destroy(stale);
            VeskControl2_Object* fresh = VeskControl2_Create();
            ASSERT_TRUE(handles.insert(stale).second) << "round " << round;
            ASSERT_TRUE(handles.insert(fresh).second) << "round " << round;
            VeskControl2_Destroy(stale);
            ASSERT_EQ(LastError(),
                      std::make_pair(VC2_BAD_ARGUMENT, std::string("The object was destroyed")));
            const Answer version = Call(fresh, "DLLVer");
            ASSERT_EQ(version.status, VC2_OK) << "round " << round;
            ASSERT_EQ(version.text, "V1.5 Feb 2019");
            VeskControl2_Destroy(fresh);
            ASSERT_EQ(LastError().first, VC2_OK);
        }
    });
    owner.join();
}

int EndTheCall(void*, const char*, const char*, int, int) {
    return VC2_END_CALL;
}

// A C callback ends the call that showed its box: the call fails with error
// 18 ("User interrupt occurred") instead of going on.
TEST_F(CInterfaceThreads, ACallbackEndsTheRunningCall) {
    std::thread owner([] {
        VeskControl2_Object* object = VeskControl2_Create();
        ASSERT_EQ(VeskControl2_SetMessageCallback(object, EndTheCall, nullptr), VC2_OK);
        EXPECT_EQ(Call(object, kCallWithABox, kBoxArgs).status, 18);
        EXPECT_EQ(LastError(), std::make_pair(18, std::string("User interrupt occurred")));
        EXPECT_EQ(VeskControl2_MessagesDropped(object), 0);
        EXPECT_EQ(VeskControl2_MessageCount(object), 1);
        // Without the callback the same call answers as before.
        ASSERT_EQ(VeskControl2_SetMessageCallback(object, nullptr, nullptr), VC2_OK);
        EXPECT_EQ(Call(object, kCallWithABox, kBoxArgs).text, "Error");
        VeskControl2_Destroy(object);
    });
    owner.join();
}

// The answer-pointer callbacks: until the callback writes its answer the
// answer is "end the call", so one left early (a client language's
// exception unwinding it) ends the call instead of answering the box.
struct Scripted {
    int calls = 0;
    int writeFrom = 0; // calls before this one leave the answer unwritten
    int answer = -1;   // what is written
};

void AnswerThroughPointer(void* user, const char*, const char*, int, int, int* answer) {
    auto* s = static_cast<Scripted*>(user);
    if (s->calls++ >= s->writeFrom) *answer = s->answer;
}

void PollThroughPointer(void* user, int* answer) {
    AnswerThroughPointer(user, nullptr, nullptr, 0, 0, answer);
}

TEST_F(CInterfaceThreads, AnAnswerThatIsNeverWrittenEndsTheCall) {
    std::thread owner([] {
        VeskControl2_Object* object = VeskControl2_Create();
        Scripted box{0, 1, -1};
        ASSERT_EQ(VeskControl2_SetMessageAnswerCallback(object, AnswerThroughPointer, &box),
                  VC2_OK);
        EXPECT_EQ(Call(object, kCallWithABox, kBoxArgs).status, 18);
        EXPECT_EQ(LastError(), std::make_pair(18, std::string("User interrupt occurred")));
        // Written, the answer stands.
        const Answer written = Call(object, kCallWithABox, kBoxArgs);
        EXPECT_EQ(written.status, VC2_OK);
        EXPECT_EQ(written.text, "Error");
        EXPECT_EQ(box.calls, 2);
        // Setting the other flavour replaces this one.
        ASSERT_EQ(VeskControl2_SetMessageCallback(object, EndTheCall, nullptr), VC2_OK);
        EXPECT_EQ(Call(object, kCallWithABox, kBoxArgs).status, 18);
        EXPECT_EQ(box.calls, 2);
        ASSERT_EQ(VeskControl2_SetMessageCallback(object, nullptr, nullptr), VC2_OK);
        VeskControl2_Destroy(object);
    });
    owner.join();
}

// The poll callback is asked during long work with no box, a throttled
// number of times; an answer left unwritten ends the call there, and the
// thread's next call runs as usual.
TEST_F(CInterfaceThreads, ThePollCallbackIsAskedDuringLongWorkAndCanEndIt) {
    std::thread owner([] {
        VeskControl2_Object* object = VeskControl2_Create();
        ASSERT_EQ(Call(object, "FND").text, "1234");
        ASSERT_EQ(Call(object, "SetFreqPlan",
                       {Number(100), Number(1), Number(2001), Number(0), Number(140000)})
                      .text,
                  "OK");
        // Long enough for many asks.
        ASSERT_EQ(Call(object, "SetEnhance", {Text("AVER"), Number(30)}).text, "OK");
        Scripted poll{0, 0, 0};
        ASSERT_EQ(VeskControl2_SetPollCallback(object, PollThroughPointer, &poll), VC2_OK);
        // Nothing asks it to end: the step goes through.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Call(object, "MeasCal", {Text("S21"), Text("ISOLATION")}).text, "OK");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(poll.calls, 2);
        // At most one per 20 ms, and the first at once.
        EXPECT_LE(poll.calls, 1 + static_cast<int>(seconds / 0.020));
        // Never written: the call ends at the first ask.
        Scripted ending{0, 1000000, 0};
        ASSERT_EQ(VeskControl2_SetPollCallback(object, PollThroughPointer, &ending), VC2_OK);
        EXPECT_EQ(Call(object, "MeasCal", {Text("S21"), Text("ISOLATION")}).status, 18);
        EXPECT_EQ(ending.calls, 1);
        ASSERT_EQ(VeskControl2_SetPollCallback(object, nullptr, nullptr), VC2_OK);
        EXPECT_EQ(Call(object, "DLLVer").text, "V1.5 Feb 2019");
        Call(object, "CloseVNA");
        VeskControl2_Destroy(object);
    });
    owner.join();
}

// Two client threads, each with its own object and kit, save one kit file
// over and over at once: every save answers "OK", the file is always one
// of the two kits whole, and no temporary file is left.
TEST_F(CInterfaceThreads, TwoThreadsSavingOneFileAtOnceLeaveOneWholeVersion) {
    const fs::path folder = home.path() / "kits";
    fs::create_directories(folder);
    const std::string shared = (folder / "shared.kit").string();
    std::string versions[2];
    std::atomic<int> failures{0};
    auto client = [&](int which) {
        VeskControl2_Object* o = VeskControl2_Create();
        const std::string own = (folder / ("own" + std::to_string(which) + ".kit")).string();
        const char* name = which == 0 ? "first kit" : "second kit";
        std::vector<VeskControl2_Value> kit = {Text(name), Text("MALE")};
        for (int k = 0; k < 9; ++k)
            kit.push_back(Number(which + k));
        for (const char* t : {"1", "False", "", "False", ""})
            kit.push_back(Text(t));
        if (Call(o, "SetKit", kit).text != "OK") ++failures;
        if (Call(o, "SaveKit", {Text(own.c_str()), Number(1)}).text != "OK") ++failures;
        versions[which] = ReadFile(own);
        for (int round = 0; round < 100; ++round) {
            const Answer a = Call(o, "SaveKit", {Text(shared.c_str()), Number(1)});
            if (a.status != VC2_OK || a.text != "OK") ++failures;
        }
        VeskControl2_Destroy(o);
    };
    std::thread a(client, 0), b(client, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    ASSERT_NE(versions[0], versions[1]);
    const std::string last = ReadFile(shared);
    EXPECT_TRUE(last == versions[0] || last == versions[1]) << last;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"own0.kit", "own1.kit", "shared.kit"}));
}

// A client killed mid-save left its temporary file: the library removes it
// when it next saves that file, and leaves the temporaries of other files
// and names like earlier versions' temporaries, which may be a person's own.
TEST_F(CInterfaceThreads, SavesRemoveTemporariesOfEndedProcessesBesideThem) {
    const fs::path folder = home.path() / "cal";
    fs::create_directories(folder);
    const std::string gone = ".vesk-save-2147483000-3"; // as earlier versions named them
    const std::string random = ".vesk-save-0123456789abcdef";
    for (const std::string& name : {"my.kit" + gone, "my.kit" + random, "c.kit" + gone})
        std::ofstream(folder / name) << "half a file";
    std::thread client([&] {
        VeskControl2_Object* o = VeskControl2_Create();
        EXPECT_EQ(Call(o, "SaveKit", {Text((folder / "my.kit").c_str()), Number(2)}).text, "OK");
        VeskControl2_Destroy(o);
    });
    client.join();
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"my.kit", "my.kit" + gone, "c.kit" + gone}));
}

} // namespace
} // namespace vesk::test

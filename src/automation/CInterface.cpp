// The C interface over VeskVNA_2: the only names the library exports.
#include "automation/VeskControl2.h"

#include "automation/VeskVNA_2.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One object. The client never sees its address: it holds a handle, a
// number that names this object and no other for the life of the process.
struct ObjectRecord {
    vesk::VeskVNA_2 vna;
    // The calls inside the object now (the owner's, and refusals on other
    // threads): Destroy waits until there are none.
    std::mutex lock;
    std::condition_variable idle;
    int calls = 0;
    // Destroyed from within one of its own calls (a callback): the call that
    // ends last deletes it.
    bool released = false;
};

// The objects made and not yet destroyed, by handle. A handle is never
// given out twice, so a call or a Destroy of a released one is refused even
// when a new object now lives at the old object's address: a second Destroy
// of one handle (two threads closing it at once, or a stale copy) never
// frees it twice, nor another thread's new object.
struct LiveObjects {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, ObjectRecord*> objects;
    // The last handle given out; handles count up from 1 (a 64-bit count is
    // never used up).
    std::uintptr_t lastHandle = 0;
};
LiveObjects& Live() {
    static LiveObjects live;
    return live;
}

std::uintptr_t HandleValue(const VeskControl2_Object* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// The objects with a call running on this thread, innermost last.
thread_local std::vector<const ObjectRecord*> tInCall;

// Marks one call inside an object for its whole length, so Destroy on
// another thread cannot free the object under it. False when the handle is
// not a live object's.
class ObjectCall {
public:
    explicit ObjectCall(const VeskControl2_Object* handle) {
        if (handle == nullptr) return;
        LiveObjects& live = Live();
        // Under the registry's lock: a Destroy either comes first (the call
        // is refused) or waits for this call.
        std::lock_guard<std::mutex> liveGuard(live.lock);
        const auto found = live.objects.find(HandleValue(handle));
        if (found == live.objects.end()) return;
        ObjectRecord* object = found->second;
        std::lock_guard<std::mutex> guard(object->lock);
        ++object->calls;
        tInCall.push_back(object);
        object_ = object;
    }
    ~ObjectCall() {
        if (object_ == nullptr) return;
        tInCall.pop_back();
        bool release = false;
        {
            std::lock_guard<std::mutex> guard(object_->lock);
            if (--object_->calls == 0) {
                // Under the lock: Destroy frees the object as soon as it gets it.
                object_->idle.notify_all();
                release = object_->released;
            }
        }
        if (release) delete object_;
    }
    explicit operator bool() const { return object_ != nullptr; }
    ObjectRecord& operator*() const { return *object_; }
    ObjectCall(const ObjectCall&) = delete;
    ObjectCall& operator=(const ObjectCall&) = delete;

private:
    ObjectRecord* object_ = nullptr;
};

struct ThreadResult {
    std::string result;
    int status = 0;
    std::string source, description;
    // A method's answer too long for the caller's buffer, kept for
    // LastResult, and why the method answered it: the reason travels with
    // the answer, so LastResult reading it whole makes it the last error, as
    // a buffer large enough would have.
    bool reasonKept = false;
    std::string keptReason;
};
thread_local ThreadResult tLast;

// Every entry point but LastResult and LastError starts with no failure: a
// call that does not fail leaves none, whatever the call before it left.
void StartWithNone() {
    tLast.status = VC2_OK;
    tLast.source.clear();
    tLast.description.clear();
    tLast.reasonKept = false;
    tLast.keptReason.clear();
}

int Fail(int status, std::string source, std::string description) {
    tLast.status = status;
    tLast.source = std::move(source);
    tLast.description = std::move(description);
    return status;
}

int CopyOut(const std::string& text, char* out, std::size_t size, std::size_t* length) {
    if (length) *length = text.size();
    if (out == nullptr || size == 0) return text.empty() ? VC2_OK : VC2_BUFFER_TOO_SMALL;
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n == text.size() ? VC2_OK : VC2_BUFFER_TOO_SMALL;
}

// Named as a method's refusal names its argument.
int NoObject() {
    return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                "object = NULL: no object; give one VeskControl2_Create made");
}

int NotLive() {
    return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "The object was destroyed");
}

// A value refused before the call runs: its status, already recorded.
struct BadValue {
    int status;
};

// Runs a call, turning every failure into a status.
template <class F> int Run(F&& call) {
    try {
        const int status = call();
        // What a callback's own calls of the interface left meanwhile is
        // not this call's.
        if (status == VC2_OK) StartWithNone();
        return status;
    } catch (const BadValue& v) {
        return v.status;
    } catch (const vesk::InterfaceRefusal& r) {
        return Fail(static_cast<int>(r.why), "VeskControl2", r.what());
    } catch (const vesk::RuntimeError& e) {
        return Fail(vesk::ClientNumber(e.number), e.source, e.description);
    } catch (const std::bad_alloc&) {
        return Fail(vesk::ClientNumber(vesk::ErrorNumber::OutOfMemory), "VeskControl2",
                    "Out of memory");
    } catch (const std::exception& e) {
        return Fail(vesk::ClientNumber(vesk::ErrorNumber::InternalError), "VeskControl2",
                    std::string("Internal error: ") + e.what());
    }
}

// Runs call(object) inside a live object.
template <class F> int RunIn(VeskControl2_Object* handle, F&& call) {
    if (handle == nullptr) return NoObject();
    const ObjectCall inCall(handle);
    if (!inCall) return NotLive();
    return Run([&] { return call(*inCall); });
}

// The value of argument k of the method in `slot`. A value of no kind the
// header names, or a text without its text, is the caller's mistake: the
// call is refused (VC2_BAD_ARGUMENT) naming the argument, never run with an
// empty value in its place.
vesk::Variant ToVariant(const VeskControl2_Value& v, int slot, int k) {
    auto refused = [&](const std::string& why) {
        return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                    "argument " + std::to_string(k + 1) + " (" +
                        vesk::VeskVNA_2::ArgumentName(slot, k) + "): " + why);
    };
    switch (v.kind) {
    case VC2_EMPTY:
        return {};
    case VC2_BOOL:
        return vesk::Variant(v.i != 0);
    case VC2_INT:
        return vesk::Variant(static_cast<std::int64_t>(v.i));
    case VC2_DOUBLE:
        return vesk::Variant(v.d);
    case VC2_TEXT:
        if (v.text == nullptr) throw BadValue{refused("a VC2_TEXT value whose text is NULL")};
        return vesk::Variant(std::string(v.text));
    default:
        throw BadValue{refused("the kind " + std::to_string(v.kind) +
                               " is none of VC2_EMPTY, VC2_BOOL, VC2_INT, VC2_DOUBLE or "
                               "VC2_TEXT")};
    }
}

int InvokeSlot(VeskControl2_Object* object, int slot, const VeskControl2_Value* args, int argc,
               char* result, std::size_t size, std::size_t* length) {
    if (argc < 0)
        return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                    "argCount = " + std::to_string(argc) + ": not a number of arguments");
    if (argc > 0 && args == nullptr) {
        const char* name = vesk::VeskVNA_2::NameOf(slot);
        return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                    "args = NULL: no array for the " + std::to_string(argc) + " argument" +
                        (argc == 1 ? "" : "s") + (name ? std::string(" of ") + name : ""));
    }
    std::string refusal;
    const int status = RunIn(object, [&](ObjectRecord& o) {
        std::vector<vesk::Variant> values;
        // A wrong count is refused as such (Invoke), whatever the values hold.
        const bool counted = argc == vesk::VeskVNA_2::ArgumentCount(slot);
        for (int k = 0; k < argc; ++k)
            values.push_back(counted ? ToVariant(args[k], slot, k) : vesk::Variant());
        tLast.result = o.vna.Invoke(slot, values).ToText();
        refusal = o.vna.LastRefusal();
        const int copied = CopyOut(tLast.result, result, size, length);
        // The method has run: its answer stays for VeskControl2_LastResult,
        // and so does its reason, which that read whole brings back.
        if (copied != VC2_OK) {
            const int status =
                Fail(copied, "VeskControl2",
                     (result == nullptr ? std::string("result = NULL: no buffer")
                                        : "resultSize = " + std::to_string(size) + ": too small") +
                         " for the answer of " + std::to_string(tLast.result.size()) +
                         " bytes; VeskControl2_LastResult reads it" +
                         (refusal.empty() ? "" : ", and then VeskControl2_LastError its reason"));
            tLast.reasonKept = true;
            tLast.keptReason = std::move(refusal);
            return status;
        }
        // The method answered without the window it shows: the caller is told.
        if (o.vna.WindowUnavailable())
            return Fail(VC2_NO_UI, "VeskControl2", "No window can be shown here");
        return VC2_OK;
    });
    // A failure text for a refused argument carries its reason, read
    // through VeskControl2_LastError with the status 0.
    if (status == VC2_OK) {
        tLast.source = "VeskVNA_2";
        tLast.description = std::move(refusal);
    }
    return status;
}

// Asks an input callback for a text through a buffer of its own: the text
// goes to answer when the callback gave one (neither Cancel nor the end).
template <class Ask> int AskForText(std::string& answer, Ask&& ask) {
    std::vector<char> buffer(4096, '\0');
    const int given = ask(buffer.data(), buffer.size());
    if (given != 0 && given != VC2_END_CALL) {
        buffer.back() = '\0';
        answer = buffer.data();
    }
    return given;
}

// Sets one of the thread's callbacks through the object: the wrapped client
// callback when one is given, none otherwise.
template <class Fn, class Wrapped>
int SetCallback(VeskControl2_Object* object, bool given, void (vesk::VeskVNA_2::*set)(Fn),
                Wrapped&& wrapped) {
    return RunIn(object, [&](ObjectRecord& o) {
        (o.vna.*set)(given ? Fn(std::forward<Wrapped>(wrapped)) : Fn{});
        return VC2_OK;
    });
}

} // namespace

static_assert(VC2_END_CALL == vesk::VeskVNA_2::kEndCall);

#pragma GCC visibility push(default)
extern "C" {

int VeskControl2_InterfaceVersion(void) {
    StartWithNone();
    return 2;
}

VeskControl2_Object* VeskControl2_Create(void) {
    StartWithNone();
    try {
        auto object = std::make_unique<ObjectRecord>();
        LiveObjects& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        const std::uintptr_t handle = ++live.lastHandle;
        live.objects.emplace(handle, object.get());
        object.release();
        return reinterpret_cast<VeskControl2_Object*>(handle);
    } catch (...) {
        return nullptr;
    }
}

void VeskControl2_Destroy(VeskControl2_Object* handle) {
    StartWithNone();
    if (handle == nullptr) return;
    ObjectRecord* object = nullptr;
    {
        // Taken out of the live objects first: no new call can enter it, and
        // a second Destroy is refused instead of freeing it twice.
        LiveObjects& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        const auto found = live.objects.find(HandleValue(handle));
        if (found == live.objects.end()) {
            NotLive();
            return;
        }
        object = found->second;
        live.objects.erase(found);
    }
    if (std::find(tInCall.begin(), tInCall.end(), object) != tInCall.end()) {
        // From a callback of the object's own call: freed when that call ends.
        std::lock_guard<std::mutex> guard(object->lock);
        object->released = true;
        return;
    }
    {
        std::unique_lock<std::mutex> guard(object->lock);
        object->idle.wait(guard, [object] { return object->calls == 0; });
    }
    delete object;
}

int VeskControl2_MethodSlot(const char* name) {
    StartWithNone();
    return name ? vesk::VeskVNA_2::SlotOf(name) : -1;
}

const char* VeskControl2_MethodName(int slot) {
    StartWithNone();
    return vesk::VeskVNA_2::NameOf(slot);
}

int VeskControl2_MethodArgCount(int slot) {
    StartWithNone();
    return vesk::VeskVNA_2::ArgumentCount(slot);
}

int VeskControl2_Invoke(VeskControl2_Object* object, const char* method,
                        const VeskControl2_Value* args, int argCount, char* result,
                        size_t resultSize, size_t* resultLength) {
    StartWithNone();
    const int slot = method ? vesk::VeskVNA_2::SlotOf(method) : -1;
    if (slot < 0)
        return Fail(VC2_UNKNOWN_METHOD, "VeskControl2",
                    method == nullptr ? "Unknown method: the name is NULL"
                    : *method == '\0' ? "Unknown method: the name is empty"
                                      : std::string("Unknown method ") + method);
    return InvokeSlot(object, slot, args, argCount, result, resultSize, resultLength);
}

int VeskControl2_InvokeSlot(VeskControl2_Object* object, int slot, const VeskControl2_Value* args,
                            int argCount, char* result, size_t resultSize, size_t* resultLength) {
    StartWithNone();
    return InvokeSlot(object, slot, args, argCount, result, resultSize, resultLength);
}

int VeskControl2_LastResult(char* result, size_t resultSize, size_t* resultLength) {
    const int copied = CopyOut(tLast.result, result, resultSize, resultLength);
    // The whole of a method's answer kept for this read: the last error
    // becomes the method's own, its reason (if any) with it.
    if (copied == VC2_OK && tLast.reasonKept) {
        tLast.status = VC2_OK;
        tLast.source = "VeskVNA_2";
        tLast.description = std::move(tLast.keptReason);
        tLast.reasonKept = false;
        tLast.keptReason.clear();
    }
    return copied;
}

int VeskControl2_LastError(char* source, size_t sourceSize, char* description,
                           size_t descriptionSize) {
    CopyOut(tLast.source, source, sourceSize, nullptr);
    CopyOut(tLast.description, description, descriptionSize, nullptr);
    return tLast.status;
}

int VeskControl2_GetTrace(VeskControl2_Object* object, const char* para, const char* format,
                          int memory, double* x, double* y, double* y2, int capacity, int* count) {
    StartWithNone();
    // Named as a method's refusal names its argument.
    if (para == nullptr)
        return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                    "para = NULL: no text; give \"S11\", \"S21\", \"S12\" or \"S22\"");
    if (format == nullptr)
        return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                    "format = NULL: no text; give a format of GetData (\"LOGMAG\", \"PHASE\" ...) "
                    "or \"COMPLEX\"");
    std::string refusal;
    const int status = RunIn(object, [&](ObjectRecord& o) {
        std::vector<double> xs, ys, y2s;
        o.vna.TraceNumbers(para, format, memory != 0, xs, ys, y2s);
        const int n = static_cast<int>(xs.size());
        if (count) *count = n;
        if (!y2s.empty() && y2 == nullptr)
            return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                        "y2 = NULL: no array for the imaginary parts of the " + std::to_string(n) +
                            " points of the trace");
        if (n > capacity)
            return Fail(VC2_BUFFER_TOO_SMALL, "VeskControl2",
                        "capacity = " + std::to_string(capacity) +
                            ": the arrays hold fewer than the " + std::to_string(n) +
                            " points of the trace; count says how many");
        if (n > 0 && (x == nullptr || y == nullptr))
            return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                        std::string(x == nullptr ? "x" : "y") + " = NULL: no array for the " +
                            std::to_string(n) + " points of the trace");
        std::copy(xs.begin(), xs.end(), x);
        std::copy(ys.begin(), ys.end(), y);
        if (!y2s.empty()) std::copy(y2s.begin(), y2s.end(), y2);
        refusal = o.vna.LastRefusal();
        return VC2_OK;
    });
    // Numbers given with a reason (a memory trace before any SaveToMem): read
    // through VeskControl2_LastError with the status 0, as a method's.
    if (status == VC2_OK && !refusal.empty()) {
        tLast.source = "VeskVNA_2";
        tLast.description = std::move(refusal);
    }
    return status;
}

int VeskControl2_SetMessageCallback(VeskControl2_Object* object, VeskControl2_MessageCallback cb,
                                    void* user) {
    StartWithNone();
    return SetCallback(
        object, cb != nullptr, &vesk::VeskVNA_2::SetMessageCallback,
        [cb, user](const std::string& text, const std::string& caption, int buttons, int icon) {
            return cb(user, text.c_str(), caption.c_str(), buttons, icon);
        });
}

int VeskControl2_SetInputCallback(VeskControl2_Object* object, VeskControl2_InputCallback cb,
                                  void* user) {
    StartWithNone();
    return SetCallback(
        object, cb != nullptr, &vesk::VeskVNA_2::SetInputCallback,
        [cb, user](const std::string& prompt, const std::string& title, std::string& answer) {
            return AskForText(answer, [&](char* buffer, std::size_t size) {
                return cb(user, prompt.c_str(), title.c_str(), buffer, size);
            });
        });
}

// The answer-pointer flavours: the answer is VC2_END_CALL unless the
// callback returns having written another.
int VeskControl2_SetMessageAnswerCallback(VeskControl2_Object* object,
                                          VeskControl2_MessageAnswerCallback cb, void* user) {
    StartWithNone();
    return SetCallback(
        object, cb != nullptr, &vesk::VeskVNA_2::SetMessageCallback,
        [cb, user](const std::string& text, const std::string& caption, int buttons, int icon) {
            int answer = VC2_END_CALL;
            cb(user, text.c_str(), caption.c_str(), buttons, icon, &answer);
            return answer;
        });
}

int VeskControl2_SetInputAnswerCallback(VeskControl2_Object* object,
                                        VeskControl2_InputAnswerCallback cb, void* user) {
    StartWithNone();
    return SetCallback(
        object, cb != nullptr, &vesk::VeskVNA_2::SetInputCallback,
        [cb, user](const std::string& prompt, const std::string& title, std::string& answer) {
            return AskForText(answer, [&](char* buffer, std::size_t size) {
                int given = VC2_END_CALL;
                cb(user, prompt.c_str(), title.c_str(), buffer, size, &given);
                return given;
            });
        });
}

int VeskControl2_SetPollCallback(VeskControl2_Object* object, VeskControl2_PollCallback cb,
                                 void* user) {
    StartWithNone();
    return SetCallback(object, cb != nullptr, &vesk::VeskVNA_2::SetPollCallback, [cb, user] {
        int answer = VC2_END_CALL;
        cb(user, &answer);
        return answer;
    });
}

int VeskControl2_MessageCount(VeskControl2_Object* object) {
    StartWithNone();
    int n = 0;
    const int status = RunIn(object, [&](ObjectRecord& o) {
        n = static_cast<int>(o.vna.MessageCount());
        return VC2_OK;
    });
    return status == VC2_OK ? n : status;
}

int VeskControl2_MessagesDropped(VeskControl2_Object* object) {
    StartWithNone();
    int n = 0;
    const int status = RunIn(object, [&](ObjectRecord& o) {
        const std::size_t dropped = o.vna.DroppedMessages();
        n = dropped > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(dropped);
        return VC2_OK;
    });
    return status == VC2_OK ? n : status;
}

int VeskControl2_Message(VeskControl2_Object* object, int index, char* text, size_t textSize) {
    StartWithNone();
    return RunIn(object, [&](ObjectRecord& o) {
        const std::optional<std::string> message =
            index < 0 ? std::nullopt : o.vna.Message(static_cast<std::size_t>(index));
        if (!message)
            return Fail(VC2_BAD_ARGUMENT, "VeskControl2",
                        "index = " + std::to_string(index) +
                            ": no such message (VeskControl2_MessageCount answers " +
                            std::to_string(o.vna.MessageCount()) + ")");
        const int copied = CopyOut(*message, text, textSize, nullptr);
        if (copied == VC2_OK) return VC2_OK;
        const std::string bytes = " bytes";
        return Fail(copied, "VeskControl2",
                    text == nullptr
                        ? "text = NULL: no buffer for the message of " +
                              std::to_string(message->size()) + bytes
                        : "textSize = " + std::to_string(textSize) +
                              ": too small for the message of " + std::to_string(message->size()) +
                              bytes + "; what fits is written");
    });
}

int VeskControl2_ClearMessages(VeskControl2_Object* object) {
    StartWithNone();
    return RunIn(object, [&](ObjectRecord& o) {
        o.vna.ClearMessages();
        return VC2_OK;
    });
}

int VeskControl2_RequestStop(VeskControl2_Object* object) {
    StartWithNone();
    return RunIn(object, [&](ObjectRecord& o) {
        o.vna.RequestStop();
        return VC2_OK;
    });
}

} // extern "C"
#pragma GCC visibility pop

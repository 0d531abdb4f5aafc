// The C interface over VeskVNA_2: the only names the library exports.
#include "automation/VeskControl2.h"

#include "automation/VeskVNA_2.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

struct VeskControl2_Object {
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

namespace {

// The objects with a call running on this thread, innermost last.
thread_local std::vector<const VeskControl2_Object*> tInCall;

// Marks one call inside an object for its whole length, so Destroy on
// another thread cannot free the object under it.
class ObjectCall {
public:
    explicit ObjectCall(VeskControl2_Object* object) : object_(object) {
        std::lock_guard<std::mutex> guard(object_->lock);
        ++object_->calls;
        tInCall.push_back(object_);
    }
    ~ObjectCall() {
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
    ObjectCall(const ObjectCall&) = delete;
    ObjectCall& operator=(const ObjectCall&) = delete;

private:
    VeskControl2_Object* object_;
};

struct ThreadResult {
    std::string result;
    int status = 0;
    std::string source, description;
};
thread_local ThreadResult tLast;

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

// Runs a call, turning every failure into a status.
template <class F> int Run(F&& call) {
    try {
        tLast.status = VC2_OK;
        return call();
    } catch (const vesk::InterfaceRefusal& r) {
        return Fail(static_cast<int>(r.why), "VeskControl2", r.what());
    } catch (const vesk::RuntimeError& e) {
        return Fail(e.number, e.source, e.description);
    } catch (const std::bad_alloc&) {
        return Fail(7, "VeskControl2", "Out of memory");
    } catch (const std::exception& e) {
        return Fail(51, "VeskControl2", std::string("Internal error: ") + e.what());
    }
}

vesk::Variant ToVariant(const VeskControl2_Value& v) {
    switch (v.kind) {
    case VC2_BOOL: return vesk::Variant(v.i != 0);
    case VC2_INT: return vesk::Variant(static_cast<std::int64_t>(v.i));
    case VC2_DOUBLE: return vesk::Variant(v.d);
    case VC2_TEXT: return vesk::Variant(std::string(v.text ? v.text : ""));
    default: return {};
    }
}

int InvokeSlot(VeskControl2_Object* object, int slot, const VeskControl2_Value* args, int argc,
               char* result, std::size_t size, std::size_t* length) {
    if (object == nullptr || argc < 0 || (argc > 0 && args == nullptr))
        return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "Bad argument");
    const ObjectCall inCall(object);
    return Run([&] {
        std::vector<vesk::Variant> values;
        for (int k = 0; k < argc; ++k) values.push_back(ToVariant(args[k]));
        tLast.result = object->vna.Invoke(slot, values).ToText();
        const int status = CopyOut(tLast.result, result, size, length);
        if (status != VC2_OK)
            return Fail(status, "VeskControl2", "The result buffer is too small");
        // The method answered without the window it shows: the caller is told.
        if (object->vna.WindowUnavailable())
            return Fail(VC2_NO_UI, "VeskControl2", "No window can be shown here");
        return VC2_OK;
    });
}

} // namespace

#pragma GCC visibility push(default)
extern "C" {

int VeskControl2_InterfaceVersion(void) {
    return 1;
}

VeskControl2_Object* VeskControl2_Create(void) {
    try {
        return new VeskControl2_Object{};
    } catch (...) {
        return nullptr;
    }
}

void VeskControl2_Destroy(VeskControl2_Object* object) {
    if (object == nullptr) return;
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
    return name ? vesk::VeskVNA_2::SlotOf(name) : -1;
}

const char* VeskControl2_MethodName(int slot) {
    return vesk::VeskVNA_2::NameOf(slot);
}

int VeskControl2_MethodArgCount(int slot) {
    return vesk::VeskVNA_2::ArgumentCount(slot);
}

int VeskControl2_Invoke(VeskControl2_Object* object, const char* method,
                        const VeskControl2_Value* args, int argCount, char* result,
                        size_t resultSize, size_t* resultLength) {
    const int slot = method ? vesk::VeskVNA_2::SlotOf(method) : -1;
    if (slot < 0)
        return Fail(VC2_UNKNOWN_METHOD, "VeskControl2",
                    std::string("Unknown method ") + (method ? method : ""));
    return InvokeSlot(object, slot, args, argCount, result, resultSize, resultLength);
}

int VeskControl2_InvokeSlot(VeskControl2_Object* object, int slot, const VeskControl2_Value* args,
                            int argCount, char* result, size_t resultSize, size_t* resultLength) {
    return InvokeSlot(object, slot, args, argCount, result, resultSize, resultLength);
}

int VeskControl2_LastResult(char* result, size_t resultSize, size_t* resultLength) {
    return CopyOut(tLast.result, result, resultSize, resultLength);
}

int VeskControl2_LastError(char* source, size_t sourceSize, char* description,
                           size_t descriptionSize) {
    CopyOut(tLast.source, source, sourceSize, nullptr);
    CopyOut(tLast.description, description, descriptionSize, nullptr);
    return tLast.status;
}

int VeskControl2_GetTrace(VeskControl2_Object* object, const char* para, const char* format,
                          int memory, double* x, double* y, double* y2, int capacity, int* count) {
    if (object == nullptr || para == nullptr || format == nullptr)
        return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "Bad argument");
    const ObjectCall inCall(object);
    return Run([&] {
        std::vector<double> xs, ys, y2s;
        object->vna.TraceNumbers(para, format, memory != 0, xs, ys, y2s);
        const int n = static_cast<int>(xs.size());
        if (count) *count = n;
        if (!y2s.empty() && y2 == nullptr)
            return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "A complex trace needs y2");
        if (n > capacity || (n > 0 && (x == nullptr || y == nullptr)))
            return Fail(VC2_BUFFER_TOO_SMALL, "VeskControl2", "The arrays are too small");
        std::copy(xs.begin(), xs.end(), x);
        std::copy(ys.begin(), ys.end(), y);
        if (!y2s.empty()) std::copy(y2s.begin(), y2s.end(), y2);
        return VC2_OK;
    });
}

int VeskControl2_SetMessageCallback(VeskControl2_Object* object, VeskControl2_MessageCallback cb,
                                    void* user) {
    if (object == nullptr) return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "Bad argument");
    const ObjectCall inCall(object);
    return Run([&] {
        if (cb == nullptr)
            object->vna.SetMessageCallback(nullptr);
        else
            object->vna.SetMessageCallback(
                [cb, user](const std::string& text, const std::string& caption, int buttons,
                           int icon) { return cb(user, text.c_str(), caption.c_str(), buttons, icon); });
        return VC2_OK;
    });
}

int VeskControl2_SetInputCallback(VeskControl2_Object* object, VeskControl2_InputCallback cb,
                                  void* user) {
    if (object == nullptr) return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "Bad argument");
    const ObjectCall inCall(object);
    return Run([&] {
        if (cb == nullptr)
            object->vna.SetInputCallback(nullptr);
        else
            object->vna.SetInputCallback(
                [cb, user](const std::string& prompt, const std::string& title, std::string& answer) {
                    std::vector<char> buffer(4096, '\0');
                    if (cb(user, prompt.c_str(), title.c_str(), buffer.data(), buffer.size()) == 0)
                        return false;
                    buffer.back() = '\0';
                    answer = buffer.data();
                    return true;
                });
        return VC2_OK;
    });
}

int VeskControl2_MessageCount(VeskControl2_Object* object) {
    if (object == nullptr) return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "Bad argument");
    const ObjectCall inCall(object);
    int n = 0;
    const int status = Run([&] {
        n = static_cast<int>(object->vna.Messages().size());
        return VC2_OK;
    });
    return status == VC2_OK ? n : status;
}

int VeskControl2_Message(VeskControl2_Object* object, int index, char* text, size_t textSize) {
    if (object == nullptr) return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "Bad argument");
    const ObjectCall inCall(object);
    return Run([&] {
        const std::vector<std::string> all = object->vna.Messages();
        if (index < 0 || index >= static_cast<int>(all.size()))
            return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "No such message");
        return CopyOut(all[index], text, textSize, nullptr);
    });
}

int VeskControl2_ClearMessages(VeskControl2_Object* object) {
    if (object == nullptr) return Fail(VC2_BAD_ARGUMENT, "VeskControl2", "Bad argument");
    const ObjectCall inCall(object);
    return Run([&] {
        object->vna.ClearMessages();
        return VC2_OK;
    });
}

int VeskControl2_RequestStop(VeskControl2_Object* object) {
    if (object == nullptr) return VC2_BAD_ARGUMENT;
    const ObjectCall inCall(object);
    return Run([&] {
        object->vna.RequestStop();
        return VC2_OK;
    });
}

} // extern "C"
#pragma GCC visibility pop

#include "support/UnreadableAttribute.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/types.h>

namespace {

// The attribute that fails (a name the armer keeps while it lives), and how.
std::atomic<const char*> unreadableName{nullptr};
std::atomic<int> unreadableError{0};
std::atomic<long> unreadableReads{0};

} // namespace

// The program's own calls resolve to this before the C library's.
extern "C" ssize_t getxattr(const char* path, const char* name, void* value, std::size_t size) {
    using Fn = ssize_t (*)(const char*, const char*, void*, std::size_t);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "getxattr"));
    const char* failing = unreadableName;
    if (failing != nullptr && name != nullptr && std::strcmp(name, failing) == 0) {
        ++unreadableReads;
        errno = unreadableError;
        return -1;
    }
    return real(path, name, value, size);
}

namespace vesk::test {

UnreadableAttribute::UnreadableAttribute(const char* name, int error) {
    unreadableReads = 0;
    unreadableError = error;
    unreadableName = name;
}

UnreadableAttribute::~UnreadableAttribute() {
    unreadableName = nullptr;
}

long UnreadableAttribute::Failed() const {
    return unreadableReads;
}

} // namespace vesk::test

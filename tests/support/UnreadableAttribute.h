#pragma once

// An attribute that cannot be read: while an UnreadableAttribute is alive,
// getxattr (by path) of the attribute it names fails in this process with
// the error it is given, as some FUSE file systems answer EPERM or EIO to a
// read of a folder's access list; every other attribute reads as ever. Link
// tests/support/UnreadableAttribute.cpp into the test program to use it.

namespace vesk::test {

class UnreadableAttribute {
public:
    UnreadableAttribute(const char* name, int error);
    ~UnreadableAttribute();
    UnreadableAttribute(const UnreadableAttribute&) = delete;
    UnreadableAttribute& operator=(const UnreadableAttribute&) = delete;
    // How many reads of it have failed so far.
    long Failed() const;
};

} // namespace vesk::test

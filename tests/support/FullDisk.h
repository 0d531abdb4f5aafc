#pragma once

// A disk that fills up during a write: while a FullDisk is armed, the next
// write of data into a file (by fwrite or write, not to the standard
// streams) after the first `through` stores half its bytes and fails with
// ENOSPC, as a full disk does. Writes after it go through, unless the disk
// `stays` full: then every one fails alike until the FullDisk ends (a save
// that tries one place after another finds each of them full). Link
// tests/support/FullDisk.cpp into the test program to use it.

namespace vesk::test {

class FullDisk {
public:
    enum Lasting { Once, Stays };
    explicit FullDisk(int through = 0, Lasting lasting = Once);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    // Whether the failing write has happened.
    bool Hit() const;
};

} // namespace vesk::test

#pragma once

// Memory for tens of megabytes that a process touches all at once, the first
// time it loads a large file. Each page new to the process is mapped in on
// its first touch, at a cost of some microseconds whatever its size (tens on
// a busy virtual machine): 16 MB in 4 kB pages is 4,000 such faults, in 2 MB
// pages eight.

#include <cstddef>

namespace vesk {

// Asks the system for 2 MB pages in the part of [start, start + bytes) that
// whole 2 MB pages cover. Only advice: where it is refused the memory is the
// same, in small pages.
void AdviseLargePages(void* start, std::size_t bytes);

// AdviseLargePages, then maps in every page of the memory [start, start +
// bytes) lies in by one call, where the system knows it: for room the
// caller's allocator gave, whose ends share pages with other memory (which
// is left as it is). Only a saving: elsewhere each page is mapped in on its
// first touch.
void MapInAtOnce(void* start, std::size_t bytes);

// One block of at least `bytes` bytes asked of the system in one piece,
// aligned to 2 MB pages, in them where the system allows, and mapped in
// whole by MapInAtOnce. Empty until sized.
class BulkRoom {
public:
    BulkRoom() = default;
    // Throws std::bad_alloc when the system refuses the room.
    explicit BulkRoom(std::size_t bytes);
    ~BulkRoom();
    BulkRoom(BulkRoom&& other) noexcept;
    BulkRoom& operator=(BulkRoom&& other) noexcept;
    BulkRoom(const BulkRoom&) = delete;
    BulkRoom& operator=(const BulkRoom&) = delete;

    std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace vesk

/*
 * Reserves memory with an anonymous mmap, trims it to a block aligned on 2 MB, asks for large
 * pages over that block and pre-faults it in one call. BulkRoom owns the mapping: only a move
 * transfers it, leaving the source empty, and the destructor unmaps it.
 */
#include "core/BulkRoom.h"

#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::uintptr_t RoundUp(std::uintptr_t v, std::uintptr_t to) {
    // `to` must be a power of two for the mask to work: RoundUp(5, 4) gives 8 & ~3 = 8.
    return (v + to - 1) & ~(to - 1);
}

} // namespace

void AdviseLargePages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = RoundUp(begin, kLargePage);
    const std::uintptr_t last = (begin + bytes) & ~std::uintptr_t(kLargePage - 1);
    // The end is rounded down, so only large pages wholly inside the range are advised; a range
    // under 2 MB makes no call.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

void MapInAtOnce(void* start, std::size_t bytes) {
    AdviseLargePages(start, bytes);
#ifdef MADV_POPULATE_WRITE
    // Whole pages: those holding the ends are mapped already, being the
    // caller's, and populating a mapped page leaves it as it is.
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
    const std::uintptr_t end = RoundUp(reinterpret_cast<std::uintptr_t>(start) + bytes, page);
    if (bytes > 0) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)start;
    (void)bytes;
#endif
}

BulkRoom::BulkRoom(std::size_t bytes) {
    if (bytes == 0) return;
    // For 3 MB asked, size is 4 MB and the mapping 6 MB, of which the 2 MB outside the aligned
    // block is unmapped below.
    const std::size_t size = RoundUp(bytes, kLargePage);
    // Mapped a page over, so that an aligned block fits, and the ends
    // outside it given back.
    void* map = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(map);
    const std::uintptr_t aligned = RoundUp(begin, kLargePage);
    if (aligned > begin) ::munmap(map, aligned - begin);
    const std::uintptr_t end = begin + size + kLargePage;
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    data_ = reinterpret_cast<std::byte*>(aligned);
    size_ = size;
    MapInAtOnce(data_, size_);
}

BulkRoom::~BulkRoom() {
    // Empty and moved-from objects hold null, so they unmap nothing.
    if (data_) ::munmap(data_, size_);
}

BulkRoom::BulkRoom(BulkRoom&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

BulkRoom& BulkRoom::operator=(BulkRoom&& other) noexcept {
    if (this != &other) {
        // The old block is released before taking the other's, which is left empty.
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

} // namespace vesk

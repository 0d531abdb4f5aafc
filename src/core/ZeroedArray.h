#pragma once

// An array of plain numbers that starts as zeros without writing them. The
// program's point arrays are sized for the largest plan (10,001 points) and
// a session holds hundreds of them, tens of megabytes, while most sweeps use
// a few hundred points: writing zeros over all of it at start-up cost most
// of the time of a short run. Large blocks come from pages the system maps
// in on first touch, zero-filled, so pages no sweep reaches are never
// touched at all.

#include "core/BulkRoom.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace vesk {

template <class T> class ZeroedArray {
    // Zero bytes must be a valid value, and the elements are made and copied
    // as bytes.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> &&
                  std::is_trivially_default_constructible_v<T>);
    static_assert(alignof(T) <= alignof(std::max_align_t));

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    ZeroedArray() = default;
    // n elements, each T{} (0 for numbers).
    explicit ZeroedArray(std::size_t n) { Obtain(n); }
    ZeroedArray(std::size_t n, const T& fill) {
        Obtain(n);
        if (!IsZero(fill)) std::fill(begin(), end(), fill);
    }
    ZeroedArray(const ZeroedArray& other) {
        Obtain(other.size_);
        CopyFrom(other);
    }
    ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
    ZeroedArray& operator=(const ZeroedArray& other) {
        if (this == &other) return *this;
        if (!other.MayHoldValues() && other.size_ == size_) {
            Zero();
        } else if (other.size_ <= capacity_) {
            size_ = other.size_;
            CopyFrom(other);
        } else {
            ZeroedArray copy(other);
            swap(copy);
        }
        return *this;
    }
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        ZeroedArray taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~ZeroedArray() { Release(); }

    void swap(ZeroedArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        const bool written = MayHoldValues();
        written_.store(other.MayHoldValues(), std::memory_order_relaxed);
        other.written_.store(written, std::memory_order_relaxed);
    }
    friend void swap(ZeroedArray& a, ZeroedArray& b) noexcept { a.swap(b); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Any element reached for writing marks the array as maybe holding
    // values other than zero.
    T* data() { return Written(); }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return Written()[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return Written(); }
    T* end() { return Written() + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    // Elements past the old size read T{}.
    void resize(std::size_t n) {
        if (n > capacity_) {
            ZeroedArray grown(n);
            if (size_ > 0 && MayHoldValues())
                std::memcpy(grown.Written(), data_, size_ * sizeof(T));
            swap(grown);
            return;
        }
        if (n > size_ && MayHoldValues()) std::fill(data_ + size_, data_ + n, T{});
        size_ = n;
    }

    // Every element T{} again: large blocks are swapped for fresh zero pages
    // rather than written over, so the pages stay untouched until used.
    void Zero() {
        if (size_ == 0 || !MayHoldValues()) return;
        ZeroedArray fresh(size_);
        swap(fresh);
    }

    friend bool operator==(const ZeroedArray& a, const ZeroedArray& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // Blocks from this size on are pages of their own; smaller ones come
    // zeroed from the allocator.
    static constexpr std::size_t kPagedBytes = std::size_t(64) << 10;

    static bool IsZero(const T& value) {
        const T zero{};
        return std::memcmp(&value, &zero, sizeof(T)) == 0;
    }

    void Obtain(std::size_t n) {
        if (n == 0) return;
        const std::size_t bytes = n * sizeof(T);
        void* block = bytes >= kPagedBytes ? ZeroedPages(bytes) : std::calloc(n, sizeof(T));
        if (!block) throw std::bad_alloc();
        // Moving the block onto itself makes its elements, of the values its
        // zero bytes give, and writes nothing (the compiler drops the call).
        data_ = std::launder(static_cast<T*>(std::memmove(block, block, bytes)));
        size_ = capacity_ = n;
    }

    void Release() noexcept {
        if (!data_) return;
        const std::size_t bytes = capacity_ * sizeof(T);
        if (bytes >= kPagedBytes)
            GiveBackZeroedPages(data_, bytes);
        else
            std::free(data_);
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Copies nothing from an array never written: this one's new block
    // already reads zero, and its pages stay untouched.
    void CopyFrom(const ZeroedArray& other) {
        if (size_ > 0 && (other.MayHoldValues() || MayHoldValues()))
            std::memcpy(Written(), other.data_, size_ * sizeof(T));
    }

    // Threads of a work crew write points of one array side by side: the
    // mark is atomic, and stored only the first time.
    T* Written() {
        if (!written_.load(std::memory_order_relaxed))
            written_.store(true, std::memory_order_relaxed);
        return data_;
    }
    bool MayHoldValues() const { return written_.load(std::memory_order_relaxed); }

    T* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
    // False while every element is known to read zero: made so, or zeroed,
    // and never reached for writing since.
    std::atomic<bool> written_ = false;
};

} // namespace vesk

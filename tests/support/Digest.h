#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vesk::test {

// A 64-bit FNV-1a digest of values' exact bits: outputs recorded before a
// change of the arithmetic must come out bit for bit the same after it.
class Digest {
public:
    Digest() = default;
    // Starts from `start` instead of FNV's offset basis, for digests that
    // were recorded from another start.
    explicit Digest(std::uint64_t start) : h_(start) {}
    void Bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h_ ^= p[i];
            h_ *= 0x100000001b3ULL;
        }
    }
    template <class T> void Value(T v) { Bytes(&v, sizeof v); }
    void Text(std::string_view s) { Bytes(s.data(), s.size()); }
    std::uint64_t Result() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ULL;
};

} // namespace vesk::test

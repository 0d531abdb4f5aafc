#include "core/Bytes.h"

#include "core/Errors.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace vesk {

namespace {

// Stores one byte, or throws the overflow error a byte out of 0 to 255 gives.
void StoreByte(double value, std::uint8_t& out, const char* source) {
    if (!(value >= 0 && value <= 255)) throw RuntimeError::Overflow(source);
    out = static_cast<std::uint8_t>(value);
}

// Little-endian bytes to an unsigned word, whatever the host's byte order.
std::uint32_t LittleEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t word = 0;
    for (int i = count - 1; i >= 0; --i)
        word = (word << 8) | bytes[i];
    return word;
}

const std::uint8_t* Checked(const std::uint8_t* bytes, const char* source) {
    if (bytes == nullptr) throw RuntimeError::SubscriptOutOfRange(source);
    return bytes;
}

const std::uint8_t* Checked(const std::string& bytes, std::size_t used, const char* source) {
    if (bytes.size() < used) throw RuntimeError::SubscriptOutOfRange(source);
    return reinterpret_cast<const std::uint8_t*>(bytes.data());
}

} // namespace

void SplitLong3(std::int32_t value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3) {
    // Floor division and a remainder with the dividend's sign: a negative
    // value gives a negative first byte and so the overflow error.
    StoreByte(std::floor(value / 65536.0), b1, "SplitLong3");
    const std::int32_t r = value % 65536;
    StoreByte(std::floor(r / 256.0), b2, "SplitLong3");
    StoreByte(r % 256, b3, "SplitLong3");
}

void SplitInt2(std::int32_t value, std::uint8_t& hi, std::uint8_t& lo) {
    StoreByte(std::floor(value / 256.0), hi, "SplitInt2");
    StoreByte(value % 256, lo, "SplitInt2");
}

void SplitDouble2(double value, std::uint8_t& hi, std::uint8_t& lo) {
    StoreByte(std::floor(value / 256), hi, "SplitDouble2");
    // nearbyint in the default rounding mode rounds halves to even.
    StoreByte(std::fmod(std::nearbyint(value), 256), lo, "SplitDouble2");
}

void SplitDouble4(double value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3,
                  std::uint8_t& b4) {
    constexpr double k2To24 = 16777216.0;
    const double high = std::floor(value / k2To24);
    StoreByte(high, b1, "SplitDouble4");
    const double r = (value / k2To24 - high) * k2To24; // fractions kept
    StoreByte(std::floor(r / 65536), b2, "SplitDouble4");
    const double r2 = std::fmod(std::nearbyint(r), 65536);
    StoreByte(std::floor(r2 / 256), b3, "SplitDouble4");
    StoreByte(std::fmod(r2, 256), b4, "SplitDouble4");
}

std::int32_t BytesToLong(const std::uint8_t* bytes) {
    return std::bit_cast<std::int32_t>(LittleEndian(Checked(bytes, "BytesToLong"), 4));
}

std::int16_t BytesToInt(const std::uint8_t* bytes) {
    return std::bit_cast<std::int16_t>(
        static_cast<std::uint16_t>(LittleEndian(Checked(bytes, "BytesToInt"), 2)));
}

void BytesToSingle(const std::uint8_t* bytes, float& out) {
    out = std::bit_cast<float>(LittleEndian(Checked(bytes, "BytesToSingle"), 4));
}

std::int32_t BytesToLong(const std::string& bytes) {
    return BytesToLong(Checked(bytes, 4, "BytesToLong"));
}

std::int16_t BytesToInt(const std::string& bytes) {
    return BytesToInt(Checked(bytes, 2, "BytesToInt"));
}

void BytesToSingle(const std::string& bytes, float& out) {
    BytesToSingle(Checked(bytes, 4, "BytesToSingle"), out);
}

void Delay(Clock& clock, int ms) {
    // Past the deadline means at least deadline + 1: Delay(0) waits for the
    // next millisecond, a negative ms is already past after this one reading.
    const std::int64_t deadline = clock.NowMs() + ms;
    clock.WaitUntilMs(deadline + 1);
}

} // namespace vesk

#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <string>

namespace vesk {

// Byte packing for the instrument protocol and the millisecond delay (Part
// 1.104). Command fields go out most significant byte first; receiver words,
// EEPROM entries and floats come back least significant byte first.

// Packers: every byte is range-checked as it is stored. A byte outside 0 to
// 255 (an input above the valid range, or a negative one) is not wrapped:
// RuntimeError 6 (overflow) is thrown, after the bytes before it were stored.

// 0 to 16,777,215 -> b1 b2 b3.
void SplitLong3(std::int32_t value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3);
// 0 to 65,535 -> hi lo.
void SplitInt2(std::int32_t value, std::uint8_t& hi, std::uint8_t& lo);
// Whole numbers 0 to 65,535 -> hi lo. hi = floor(value / 256) but lo comes
// from the value rounded half-to-even, so a fraction is not rounded
// consistently (65535.6 gives hi 255, lo 0), as the system does it.
void SplitDouble2(double value, std::uint8_t& hi, std::uint8_t& lo);
// Whole numbers 0 to 4,294,967,295 -> b1 b2 b3 b4.
void SplitDouble4(double value, std::uint8_t& b1, std::uint8_t& b2, std::uint8_t& b3,
                  std::uint8_t& b4);

// Unpackers, least significant byte first, from the first byte on. The
// pointer forms trust the caller for the length (a null pointer throws
// RuntimeError 9); the string forms, for replies that travel as text one
// character per byte, throw RuntimeError 9 when the text is too short and
// never read past its end.
std::int32_t BytesToLong(const std::uint8_t* bytes);
std::int16_t BytesToInt(const std::uint8_t* bytes);
void BytesToSingle(const std::uint8_t* bytes, float& out);
std::int32_t BytesToLong(const std::string& bytes);
std::int16_t BytesToInt(const std::string& bytes);
void BytesToSingle(const std::string& bytes, float& out);

// Busy-waits until the clock is past now + ms: Delay(0) returns at the next
// tick, a negative ms after one reading. Nothing else runs meanwhile. The
// clock is monotonic, so there is no 32-bit millisecond wrap to mind.
void Delay(Clock& clock, int ms);

} // namespace vesk

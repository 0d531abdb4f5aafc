#pragma once

// The virtual firmware's timing and limits, shared by the files of
// VirtualInstrument.

#include "sim/ReceiverWords.h"

#include <cmath>
#include <cstdint>

namespace vesk::sim {

// Firmware timing, microseconds.
inline constexpr long long kCmdUs = 20;
inline constexpr long long kAckUs = 50;
inline constexpr long long kEepromReadUs = 50;
inline constexpr long long kEepromReadPerByteUs = 20;
inline constexpr long long kEepromWriteUs = 5000;
inline constexpr long long kPlanWriteUs = 60;
inline constexpr long long kSetupUs = 300000;
inline constexpr long long kSelectUs = 300;
inline constexpr long long kSettleUs = 60;
inline constexpr long long kBandSettleUs = 150;
inline constexpr long long kExtraSettleUnitUs = 10;
inline constexpr long long kSwitchUs = 200;
inline constexpr long long kTransferPerByteUs = 2;
inline constexpr long long kAbortUs = 50;
inline constexpr long long kBootUs = 200000;

inline constexpr std::uint32_t kPlanWords = 1u << 20;
inline constexpr std::uint32_t kSynthConfigWord = 4736848; // 0x00484750
inline constexpr int kMaxSegments = 16;

// One reading at an IF bandwidth: its samples at 140 kHz, microseconds.
inline long long MeasureUs(int bandwidthIndex) {
    return static_cast<long long>(std::ceil(SamplesPerReading(bandwidthIndex) * 1e6 / 140000.0));
}

} // namespace vesk::sim

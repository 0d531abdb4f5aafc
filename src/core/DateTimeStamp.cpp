/*
 * Reads the wall clock once and formats it as local time, in the locale's date (%x) and time (%X)
 * formats.
 */
#include "core/DateTimeStamp.h"

#include <ctime>

namespace vesk {

DateTimeStamp NowDateTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[64] = "", time[64] = "";
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(time, sizeof time, "%X", &local);
    return {date, time};
}

} // namespace vesk

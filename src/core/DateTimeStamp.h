#pragma once

#include <string>

namespace vesk {

// The local date and time of day in the system's short formats, as log lines
// and file headers carry them.
struct DateTimeStamp {
    std::string date, time;
};
DateTimeStamp NowDateTimeStamp();

} // namespace vesk

#pragma once

#include "core/records/CalibrationStoreState.h"

namespace vesk {

// The calibration types of the calibration window's option buttons (the
// window record's CalTypeOption holds the option's number).
enum class CalType {
    S11,         // Option3 "S11"
    S21,         // Option4 "S21"
    S11S21,      // Option6 "S11 + S21"
    Insertable,  // Option5 "Insertable DUT(2 cal kits)"
    OneKit,      // Option7 "Non-insertable DUT (1 cal kit)"
    UnknownThru, // Option9 "Non-insertable DUT (unknown thru cal)"
};

} // namespace vesk

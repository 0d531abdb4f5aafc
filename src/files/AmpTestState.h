#pragma once

// The amplifier-test windows' records sit in core (core/AmpTestState.h)
// beside the other file windows' records.

#include "core/AmpTestState.h"

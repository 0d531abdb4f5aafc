#pragma once

// The measurement-file windows' records sit in core (core/FilesState.h):
// the run control reads them as well as the file windows.

#include "core/FilesState.h"

#include "AutomationFixture.h"

#pragma once

#include <string>

namespace vesk {

// The user's home folder: $HOME, or the home of the user's account entry
// when $HOME is unset or empty; "" when neither is known.
std::string ProfileHome();

} // namespace vesk

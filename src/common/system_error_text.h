#pragma once

#include <string>

namespace kadrion {

// What a failed system call's errno means, in Russian, for the messages the user sees. Errors
// the program is likely to meet have their own words; any other falls back to its number and
// the system's own text.
std::string SystemErrorText(int error);

}  // namespace kadrion

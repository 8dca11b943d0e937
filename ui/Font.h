#pragma once

#include <wx/font.h>

namespace ostrel {

// The windows' font: Tahoma 8 points where the system has it, else the
// system's own face at that size.
wxFont FormFont();

} // namespace ostrel

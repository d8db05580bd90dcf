#pragma once

// The text form the core reads a stored real in: the shortest decimal that reads back as the
// same value, with ".0" after an integral one (55 → "55.0", 37.5 → "37.5", 0.5 → "0.5").

#include <string>

namespace ui {

std::string realText(double value);

} // namespace ui

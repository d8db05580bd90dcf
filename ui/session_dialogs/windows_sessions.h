#pragma once

// The peer's Windows sessions as the "set_multiple_windows_session" event lists them.

#include <string>
#include <utility>
#include <vector>

namespace ui {

// The "sid" and "name" of each element of a JSON array, in order; a text that is not an array
// gives none (logged). Elements that are not objects are skipped; a missing or non-text field
// reads empty.
std::vector<std::pair<std::string, std::string>> readWindowsSessions(const std::string& sessions);

} // namespace ui

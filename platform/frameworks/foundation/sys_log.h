#pragma once

// The system log as the desktop helpers reach it (NSLog): one line per message. On Linux it goes
// to standard error and is kept, so tests read back the exact lines.

#include <string>
#include <string_view>
#include <vector>

namespace platform::frameworks::sys_log {

void log(std::string_view text);

std::vector<std::string> lines();
void clear();

} // namespace platform::frameworks::sys_log

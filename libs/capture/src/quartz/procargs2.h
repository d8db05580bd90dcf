#pragma once

// The argument block of another process (sysctl KERN_PROCARGS2), whose bytes that process
// controls: read strictly within the block.

#include <optional>
#include <string>
#include <string_view>

namespace brelin::quartz {

// The argument after the program (argv[1]) when the count says there is one and it ends with a
// NUL inside the block and is UTF-8; else none.
std::optional<std::string> procargs2_first_argument(std::string_view block);

} // namespace brelin::quartz

#pragma once

#include <string>
#include <string_view>

namespace qel_common::runtime {

// Names the calling thread: the operating system keeps at most 15 bytes (cut before a partial
// UTF-8 character), while thread_name() keeps the whole text for log lines.
void set_thread_name(std::string_view name);
const std::string& thread_name();

} // namespace qel_common::runtime

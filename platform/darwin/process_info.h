#pragma once

// Executable paths of processes: the process-path query of a pid and the running program's own path.

#include "result.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform::darwin {

class ProcessInfo
{
public:
    virtual ~ProcessInfo() = default;
    // The executable of `pid`, decoded as UTF-8 with invalid sequences replaced. An empty
    // answer means the query returned nothing.
    virtual qel_common::Result<std::string> process_path(std::int32_t pid) = 0;
    virtual qel_common::Result<std::string> current_executable_path() = 0;
};

ProcessInfo& process_info();
void set_process_info(std::shared_ptr<ProcessInfo> replacement);

} // namespace platform::darwin

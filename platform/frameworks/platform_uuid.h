#pragma once

#include "result.h"

#include <string>
#include <string_view>

namespace platform::frameworks {

// The machine's platform UUID as the I/O registry gives it: upper-case 8-4-4-4-12.
// On Linux it is read from the machine-id file below the system-paths root.
class PlatformUuid
{
public:
    static qel_common::Result<std::string> read();
    // The UUID text of a machine-id file's contents: 32 hex digits and an optional newline.
    static qel_common::Result<std::string> from_machine_id(std::string_view contents);
};

} // namespace platform::frameworks

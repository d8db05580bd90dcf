#pragma once

#include "result.h"

#include <string>

namespace platform::darwin {

class HostInfo
{
public:
    // The host name; an error when it cannot be read or is not valid UTF-8.
    static qel_common::Result<std::string> host_name();
};

} // namespace platform::darwin

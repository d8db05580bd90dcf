/*
 * Reads the host name from the system and passes it on only if it is valid UTF-8.
 */
#include "host_info.h"

#include "system_error.h"
#include "utf8.h"

#include <climits>
#include <unistd.h>

namespace platform::darwin {

qel_common::Result<std::string> HostInfo::host_name()
{
    char buffer[HOST_NAME_MAX + 1] = {};
    // The last byte is kept out of the call and stays zero as terminator.
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        return qel_common::last_errno_error();
    }
    std::string name(buffer);
    if (!qel_common::utf8::is_valid(name)) {
        return qel_common::make_error(qel_common::ErrorKind::InvalidData, "host name is not valid UTF-8");
    }
    return name;
}

} // namespace platform::darwin

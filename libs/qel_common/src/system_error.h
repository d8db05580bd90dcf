#pragma once

// System errors as Result errors: the nearest ErrorKind and the system's own text.

#include "result.h"

#include <string>
#include <system_error>

namespace qel_common {

ErrorKind error_kind_of_errno(int errno_value);

// `strerror` text of the value, such as "No such file or directory".
Error errno_error(int errno_value);
// The current errno.
Error last_errno_error();
Error error_from_code(const std::error_code& code);

} // namespace qel_common

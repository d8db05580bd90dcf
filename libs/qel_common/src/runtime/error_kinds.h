#pragma once

// System and asio error codes as the project's errors: the nearest ErrorKind, the system's text.

#include "result.h"

#include <boost/system/error_code.hpp>

namespace qel_common::runtime {

Error from_error_code(const boost::system::error_code& code);

} // namespace qel_common::runtime

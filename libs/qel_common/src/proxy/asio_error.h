#pragma once

// Asio's error codes as our Error: the nearest kind and the system's text.

#include "result.h"

#include <boost/system/error_code.hpp>

namespace qel_common::proxy {

Error from_error_code(const boost::system::error_code& ec);

// The runtime's time-out error.
Error deadline_elapsed();

} // namespace qel_common::proxy

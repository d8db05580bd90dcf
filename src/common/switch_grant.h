#pragma once

// Registering a switch grant with the API server: a verifier derived from the switch code (never
// the code), the device ID and a timestamp, signed with the device key; a timestamp the server
// rejects is replaced by the server's time once. Reports only through log records.

#include <boost/asio/awaitable.hpp>

#include <string>

namespace libtarnwick::common {

boost::asio::awaitable<void> register_switch_grant(std::string switch_code);

} // namespace libtarnwick::common

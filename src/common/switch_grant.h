#pragma once

// Registering a switch grant with the API server: a verifier derived from the switch code (never
// the code), the device ID and a timestamp, signed with the device key; a timestamp the server
// rejects is replaced by the server's time once. Reports only through log records.

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>

namespace libtarnwick::common {

boost::asio::awaitable<void> register_switch_grant(std::string switch_code);

// Tests watch the task's key copy: called once it is made (false) and when its holder has wiped
// it (true when every byte is zero). nullptr removes the watcher (so does the process-state reset).
void set_key_copy_watcher(std::function<void(bool wiped_to_zero)> watcher);

} // namespace libtarnwick::common

#pragma once

// Registering a switch grant with the API server: a verifier derived from the switch code (never
// the code), the device ID and a timestamp, signed with the device key; a timestamp the server
// rejects is replaced by the server's time once. Reports only through log records.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace libtarnwick::common {

boost::asio::awaitable<void> register_switch_grant(std::string switch_code);

struct SwitchGrantAccepted
{};
struct SwitchGrantRetryAt
{
    std::int64_t server_time = 0;
};
struct SwitchGrantRefused
{
    std::string reason; // appended to "Failed to register switch grant"
};
using SwitchGrantAnswer = std::variant<SwitchGrantAccepted, SwitchGrantRetryAt, SwitchGrantRefused>;

// The server's answer, read strictly: one JSON value, an object whose "accepted" is a boolean;
// a refusal carries a retry time only when "server_time" is a whole signed 64-bit number.
SwitchGrantAnswer read_switch_grant_answer(std::string_view text);

// Tests watch the task's key copy: called once it is made (false) and when its holder has wiped
// it (true when every byte is zero). nullptr removes the watcher (so does the process-state reset).
void set_key_copy_watcher(std::function<void(bool wiped_to_zero)> watcher);

} // namespace libtarnwick::common

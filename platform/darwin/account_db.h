#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::darwin {

// The system's account database (the password database of getpwuid_r).
class AccountDb
{
public:
    // The account's home directory; nothing when the entry is missing.
    static std::optional<std::string> home_of(std::uint32_t uid);
    // The account's login name; nothing when the entry is missing.
    static std::optional<std::string> login_name(std::uint32_t uid);
    static std::uint32_t real_uid();
    static std::uint32_t effective_uid();
};

} // namespace platform::darwin

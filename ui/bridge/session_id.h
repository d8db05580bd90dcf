#pragma once

// A session's version-4 UUID: 16 bytes in the order of the hex pairs of its text form, which is
// lower-case and 36 characters long.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

class SessionId
{
public:
    SessionId() = default;
    explicit SessionId(const std::array<std::uint8_t, 16>& bytes)
        : m_bytes(bytes)
    {}

    // Accepts the 8-4-4-4-12 form in either case.
    static std::optional<SessionId> parse(std::string_view text);
    // A random version-4 UUID from libsodium's random bytes.
    static SessionId randomV4();

    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }
    std::string toString() const;

    friend bool operator==(const SessionId&, const SessionId&) = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace bridge

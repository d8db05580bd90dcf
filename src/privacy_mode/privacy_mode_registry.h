#pragma once

// The privacy-mode implementations by key, the current one, and the owner rules: the
// connection that turned the mode on owns it, and other connections are refused. Lock order:
// the current implementation before the creators.

#include "result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace libtarnwick::privacy_mode {

// How the mode went off, as the caller says; the macOS implementation does not use it.
enum class OffState
{
    OffSucceeded,
    OffByPeer,
    OffUnknown,
};

class PrivacyMode
{
public:
    // Releasing an implementation switches the mode off.
    virtual ~PrivacyMode() = default;
    virtual bool query_flag() = 0;
    virtual qel_common::Result<void> init() = 0;
    virtual void clear() = 0;
    virtual qel_common::Result<bool> turn_on(std::int32_t conn_id) = 0;
    virtual qel_common::Result<void> turn_off(std::int32_t conn_id, std::optional<OffState> state) = 0;
    virtual std::int32_t owner_conn_id() = 0;
    virtual std::string impl_key() = 0;
    virtual qel_common::Result<bool> check_on(std::int32_t conn_id) = 0;
    virtual qel_common::Result<void> check_off(std::int32_t conn_id) = 0;
};

inline constexpr std::string_view kMacPrivacyModeKey = "privacy_mode_impl_macos";

std::unique_ptr<PrivacyMode> create_mac_privacy_mode(std::string key);

// Makes the implementation registered under the key current (the old one is released, which
// switches the mode off); an unregistered key or the current one's key changes nothing.
void switch_privacy_mode_impl(const std::string& key);
// The current implementation's turn_off, none when there is no implementation.
std::optional<qel_common::Result<void>> turn_off_current_privacy_mode(std::int32_t conn_id, OffState state);
// Runs `use` on the current implementation under its lock.
void with_current_privacy_mode(const std::function<void(PrivacyMode*)>& use);

} // namespace libtarnwick::privacy_mode

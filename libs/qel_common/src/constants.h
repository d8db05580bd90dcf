#pragma once

// Values chosen once for the whole product. Every settings, log and IPC path is built from them.

#include <cstdint>
#include <string_view>

namespace qel_common {

// The organisation prefix: a reverse-domain identifier, two lower-case words.
inline constexpr std::string_view ORG = "com.varn";
// The prefix of earlier releases; only used to find and move their settings.
inline constexpr std::string_view OLD_ORG = "com.varnapp";
// The application name until the custom client configuration replaces it.
inline constexpr std::string_view DEFAULT_APP_NAME = "Varno";

// The rendezvous server when nothing else names one: an address of the documentation range,
// which a distributor's build replaces through its custom client configuration.
inline constexpr std::string_view DEFAULT_RENDEZVOUS_HOST = "192.0.2.10";
inline constexpr std::int32_t RENDEZVOUS_PORT = 21116;

} // namespace qel_common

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

namespace qel_common {

// The built-in server's public key (32 bytes as base64), fixed with the built-in server address
// around the custom client configuration.
inline constexpr std::string_view BUILTIN_SERVER_KEY = "tJMjHiJENDuIreq4FLX9hLGMUxQGu79G+6NfNZooW0U=";
// The public service's domain: hosts under it are the product family's own servers.
inline constexpr std::string_view PUBLIC_SERVICE_DOMAIN = "varno.example";
// The API server when no setting names one; shared with the public service's API server.
inline constexpr std::string_view DEFAULT_API_URL = "https://apis.varno.example";
inline constexpr std::int32_t API_PORT = 21114;
// Domain separators of the switch grant, which the API server checks: the verifier is
// SHA-256(label ‖ base64(SHA-256(code))), the signature covers label ‖ id ‖ 0 ‖ verifier ‖ 0 ‖ time.
inline constexpr std::string_view SWITCH_VERIFIER_LABEL = "varno/switch-verifier1";
inline constexpr std::string_view SWITCH_GRANT_SIGNATURE_LABEL = "varno/grant-1";

// The STUN servers a WebRTC peer connection uses when the "ice-servers" option names none; the
// public service runs them, and the IPv6 probe asks them too.
inline constexpr std::string_view DEFAULT_STUN_LIST[] = {
    "stun:stun1.varno.example:3478",
    "stun:stun2.varno.example:3478",
    "stun:stun3.varno.example:19302",
    "stun:stun4.varno.example:19302",
};

// HTTP clients: an async request that connects but never answers must not stall its caller.
inline constexpr std::int64_t HTTP_CONNECT_TIMEOUT_MS = 18'000;
inline constexpr std::int64_t HTTP_ASYNC_TOTAL_TIMEOUT_MS = 60'000;
inline constexpr std::int64_t HTTP_BLOCKING_TOTAL_TIMEOUT_MS = 30'000;

} // namespace qel_common

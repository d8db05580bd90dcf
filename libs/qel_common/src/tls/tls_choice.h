#pragma once

// The TLS choice remembered per server: which stack completed a handshake and whether
// certificates had to be accepted unchecked. Two process-wide maps keyed by the URL's host key,
// each behind its own reader-writer lock; any thread may read or record. Memory only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::tls {

enum class TlsType : std::uint8_t
{
    Plain = 0,
    SystemTls = 1,
    PortableTls = 2,
};

std::string_view to_string(TlsType type);

// The host (and port) of a URL: after "://", cut at the first "/" or "?", then after the last "@".
std::string url_host_key(std::string_view url);

// "ws://..." and "http://..." (lower case) are plain: never read from or written to the maps.
bool is_plain_url(std::string_view url);

std::optional<TlsType> tls_type_for_url(std::string_view url);
// False unless the option "allow-insecure-tls-fallback" is exactly "Y"; false for plain URLs.
std::optional<bool> accept_invalid_cert_for_url(std::string_view url);

void record_tls_choice(std::string_view url, TlsType type, bool accept_invalid);

// Empties both maps, one lock at a time; run when "allow-insecure-tls-fallback" changes.
void clear_tls_choices();

} // namespace qel_common::tls

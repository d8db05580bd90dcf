#pragma once

// The blocking connection trial of the update download: a HEAD with each TLS choice in turn
// until one connects, the working choice recorded. Runs on the calling (updater) thread.

#include "http_client.h"

#include <optional>
#include <string>

namespace libtarnwick::qels_http {

// Always a client: the one that connected or, when none did, the last one built. With
// `use_cached` and a fallback choice present the client is returned untested.
BlockingHttpClient http_connect_trial(const std::string& url, const std::string& tls_key, TlsType tls, bool use_cached,
                                      std::optional<bool> accept_invalid, std::optional<bool> fallback_accept_invalid);

} // namespace libtarnwick::qels_http

#pragma once

// The software version check: asks the release endpoint for the newest release and leaves its
// URL in `software_update_url` when it is newer than the built-in version.

#include "result.h"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace libtarnwick::common {

// "https://" + the release API host (VARNO_RELEASE_API_HOST) + "/version/latest".
std::string release_endpoint();

// The process-wide URL of a newer release, "" until a check finds one. Read and written under
// its mutex.
std::string software_update_url();
void set_software_update_url(std::string url);

// The request body: os, os_version, arch, device_id (the fingerprint's bytes), typ, in order.
std::string version_check_request_body();

// Fails with the HTTP library's text or a decoding error; a failure changes nothing.
boost::asio::awaitable<qel_common::Result<void>> check_software_version();
// The same against another endpoint.
boost::asio::awaitable<qel_common::Result<void>> check_software_version_at(std::string endpoint);

// The updater thread's form: the check on a single-threaded runtime of its own, run to its end.
// A runtime that cannot be built fails the check.
qel_common::Result<void> check_software_version_blocking();

// The text after the last "/" (all of it without one).
std::string_view last_url_segment(std::string_view url);

} // namespace libtarnwick::common

#pragma once

// The stand-in core's HTTP requests (mainHttpRequest, mainGetHttpStatus): libcurl's multi
// interface on a thread of its own, each request known by its URL text, as the core knows them.
// A status is " " while the request runs, the final {"status_code","headers","body"} once (then
// forgotten), and none after a transport failure or for a URL it does not know.

#include <optional>
#include <string>

namespace standin_core::http {

bool enabled();
void start(const std::string& url, const std::string& method, const std::optional<std::string>& body,
           const std::string& headerJson);
std::optional<std::string> status(const std::string& url);
// Forgets every request; those under way end unreported.
void forgetAll();

} // namespace standin_core::http

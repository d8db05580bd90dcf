#pragma once

// The two names every path of the store is built from, each a process-wide text behind a
// reader-writer lock. Readers get copies.

#include <string>

namespace qel_common::config {

// `APP_NAME`: "Varno" until the custom client configuration replaces it at start-up.
std::string app_name();
// The one writer of `APP_NAME`.
void set_app_name(std::string name);
// `ORG`: fixed for the life of the process.
std::string org_prefix();

} // namespace qel_common::config

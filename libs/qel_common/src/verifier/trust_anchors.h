#pragma once

// The anchors a checking portable configuration trusts: the compiled roots (parsed once per
// process) followed by the platform's roots (loaded on every call; what fails to load is logged
// as one warning). build_tls_client_config and the HTTP clients' PortableTls store both take
// their roots from here, so the two never trust different sets.

#include "result.h"
#include "verifier/root_loader.h"

#include <string>
#include <vector>

namespace qel_common::verifier {

struct TrustAnchors
{
    const std::vector<X509Ptr>& compiled;
    std::vector<X509Ptr> platform;
};

TrustAnchors load_trust_anchors();

// The same anchors as one PEM text, for a TLS library that takes its roots as a blob. A platform
// root equal to a compiled one is written once: a repeat adds no trust, only parsing per use.
Result<std::string> trust_anchors_pem();

} // namespace qel_common::verifier

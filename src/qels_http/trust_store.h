#pragma once

// What each TLS choice trusts. libcurl links one TLS library per process, so both choices use
// OpenSSL and differ by their trust store: SystemTls the platform's CA file, PortableTls the
// anchors of the portable TLS configuration (compiled roots plus platform roots, the same that
// build_tls_client_config trusts) as one PEM blob. Tests give each its own CA.

#include "result.h"

#include <functional>
#include <string>

namespace libtarnwick::qels_http {

struct TrustSources
{
    // The platform store's CA file (the Mac's keychain stands here).
    std::function<std::string()> system_ca_file;
    // The portable stack's anchors, PEM (verifier::trust_anchors_pem).
    std::function<qel_common::Result<std::string>()> portable_pem;
};

TrustSources trust_sources();
// An empty member keeps the default for that member; the process-state reset restores both.
void set_trust_sources(TrustSources sources);

} // namespace libtarnwick::qels_http

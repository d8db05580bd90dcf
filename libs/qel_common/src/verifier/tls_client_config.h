#pragma once

// The client configuration of the portable TLS stack (OpenSSL): either checking server
// certificates against the compiled anchors plus the platform's roots, or checking nothing
// (NoVerifier). Built afresh on every attempt; shared by the connector that uses it.

#include "result.h"

#include <boost/asio/ssl/context.hpp>

#include <cstddef>
#include <memory>
#include <string_view>

namespace qel_common::verifier {

inline constexpr std::string_view kNoVerifier = "NoVerifier";

class TlsClientConfig
{
public:
    TlsClientConfig(boost::asio::ssl::context context, bool accept_invalid, std::size_t anchors)
        : context_(std::move(context))
        , accept_invalid_(accept_invalid)
        , anchors_(anchors)
    {}

    boost::asio::ssl::context& context() { return context_; }
    bool accept_invalid() const { return accept_invalid_; }
    // Trust anchors in the store: 0 for NoVerifier.
    std::size_t anchor_count() const { return anchors_; }

private:
    boost::asio::ssl::context context_;
    bool accept_invalid_;
    std::size_t anchors_;
};

Result<std::shared_ptr<TlsClientConfig>> build_tls_client_config(bool accept_invalid);

// The signature schemes NoVerifier offers, in order (TLS code points 0x0201 ... 0x0808).
std::string_view no_verifier_signature_algorithms();

} // namespace qel_common::verifier

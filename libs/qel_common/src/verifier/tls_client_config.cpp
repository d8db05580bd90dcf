/*
 * Builds an OpenSSL client context in one of two modes: verifying servers against the loaded trust
 * anchors, or verifying nothing. Both require TLS 1.2 or later. The unchecked path then widens the
 * signature schemes and returns before any root is loaded, while the checked path fills the
 * context's certificate store and counts what went in. Failures to set up come back as an Error
 * with OpenSSL's text.
 */
#include "tls_client_config.h"

#include "verifier/trust_anchors.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace qel_common::verifier {

namespace {

// Reports the oldest queued error, the one raised first, and drops the rest.
Error openssl_error(std::string_view what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "unknown error";
    if (code != 0) {
        ERR_error_string_n(code, text, sizeof text);
    }
    return make_error(ErrorKind::Other, std::string(what) + ": " + text);
}

} // namespace

std::string_view no_verifier_signature_algorithms()
{
    return "RSA+SHA1:ECDSA+SHA1:RSA+SHA256:ECDSA+SHA256:RSA+SHA384:ECDSA+SHA384:RSA+SHA512:ECDSA+SHA512:"
           "rsa_pss_rsae_sha256:rsa_pss_rsae_sha384:rsa_pss_rsae_sha512:ed25519:ed448";
}

Result<std::shared_ptr<TlsClientConfig>> build_tls_client_config(bool accept_invalid)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr) {
        return openssl_error("TLS context");
    }
    // The context owns the handle from here on, also on the failure paths below.
    boost::asio::ssl::context context(ctx);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (accept_invalid) {
        SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
        // The SHA-1 schemes are offered only at security level 0.
        SSL_CTX_set_security_level(ctx, 0);
        const std::string algorithms(no_verifier_signature_algorithms());
        if (SSL_CTX_set1_sigalgs_list(ctx, algorithms.c_str()) != 1) {
            return openssl_error("signature algorithms");
        }
        return std::make_shared<TlsClientConfig>(std::move(context), true, 0);
    }
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    std::size_t anchors = 0;
    const auto trusted = load_trust_anchors();
    for (const auto* list : {&trusted.compiled, &trusted.platform}) {
        for (const auto& anchor : *list) {
            // The store takes its own reference, so the certificate outlives the trusted list. One
            // that is refused is left out of the count but does not fail the build.
            if (X509_STORE_add_cert(store, anchor.get()) == 1) {
                ++anchors;
            }
        }
    }
    // Refused certificates leave entries in the error queue, which a later TLS call on this thread
    // could mistake for its own failure.
    ERR_clear_error();
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    return std::make_shared<TlsClientConfig>(std::move(context), false, anchors);
}

} // namespace qel_common::verifier

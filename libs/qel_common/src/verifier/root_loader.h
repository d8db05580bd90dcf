#pragma once

// The platform's trusted root certificates: the PEM file named by SSL_CERT_FILE and the files
// of the folders named by SSL_CERT_DIR, or else the system bundle. What cannot be read or parsed
// is reported in the error list; the rest is still returned. Read afresh on every call; a file
// whose bytes did not change since it was last parsed is not parsed again.

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace qel_common::verifier {

struct X509Free
{
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct LoadedRoots
{
    std::vector<X509Ptr> certificates;
    std::vector<std::string> errors;
};

LoadedRoots load_platform_roots();

// Every certificate of a PEM text, or the reason it could not be read.
struct PemCertificates
{
    std::vector<X509Ptr> certificates;
    std::string error; // empty when every block parsed
};
PemCertificates parse_pem_certificates(const std::string& pem);

} // namespace qel_common::verifier

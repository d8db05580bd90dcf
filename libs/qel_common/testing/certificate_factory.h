#pragma once

// Test certificates made with OpenSSL: a CA of the test's own and server certificates it signs
// (DNS or IP names, optionally expired), or self-signed ones. Written as PEM files for peers.

#include <filesystem>
#include <string>
#include <vector>

namespace qel_common::testing {

struct PemPair
{
    std::string certificate;
    std::string key;
};

struct ServerNames
{
    std::vector<std::string> dns;
    std::vector<std::string> ips;
};

class CertificateFactory
{
public:
    CertificateFactory();
    ~CertificateFactory();
    CertificateFactory(const CertificateFactory&) = delete;
    CertificateFactory& operator=(const CertificateFactory&) = delete;

    const std::string& ca_certificate() const { return ca_.certificate; }
    PemPair server(const ServerNames& names, bool expired = false) const;
    static PemPair self_signed(const ServerNames& names);

    // <folder>/<name>.crt and <name>.key; returns the pair of paths.
    static std::pair<std::filesystem::path, std::filesystem::path> write(const std::filesystem::path& folder,
                                                                         const std::string& name, const PemPair& pem);

private:
    struct Key;
    Key* ca_key_;
    PemPair ca_;
};

} // namespace qel_common::testing

/*
 * Builds X.509 certificates in memory and returns them as PEM text. The constructor makes a CA
 * whose key stays a live OpenSSL object while its certificate is kept as PEM; server() parses that
 * PEM back to get the issuer, and self_signed() needs no factory instance. Both take a fresh key
 * through make_certificate(), and each OpenSSL object is freed by hand once its PEM copy exists.
 */
#include "certificate_factory.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace qel_common::testing {

// Keeps OpenSSL types out of the header. The factory owns both this wrapper and the key in it, and
// its destructor frees the key first.
struct CertificateFactory::Key
{
    EVP_PKEY* pkey = nullptr;
};

namespace {

EVP_PKEY* new_key()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr) {
        throw std::runtime_error("EC key generation failed");
    }
    return key;
}

std::string pem_of(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // `data` points into the BIO's own memory and has no terminator, so the bytes are copied by
    // length before BIO_free().
    std::string out(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return out;
}

std::string pem_of(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, so peers can load it without a
    // prompt.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return out;
}

// `value` uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". The context supplies
// the certificates that some values are computed from: "hash" digests the subject's public key, so
// that key must be set before this is called.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (extension == nullptr) {
        throw std::runtime_error("bad extension " + value);
    }
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext() stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// Signs a certificate for `key` with `issuer_key`; a null issuer makes it self-signed.
X509* make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                       const ServerNames& names, bool expired)
{
    // Shared by all factories in the process, so certificates made one after another get different
    // serial numbers even under different CAs.
    static long serial = 1;
    X509* certificate = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    // Offsets are seconds from now. An expired certificate ran from two days ago to one day ago; a
    // normal one starts an hour back, which tolerates clock skew, and lasts 30 days.
    if (expired) {
        X509_gmtime_adj(X509_getm_notBefore(certificate), -2 * 86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), -86400);
    } else {
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 30L * 86400);
    }
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                               -1, -1, 0);
    // When self-signed, the issuer is the certificate's own subject, so the CN must already have
    // been added.
    X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : certificate;
    if (ca) {
        add_extension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(certificate, signer, NID_basic_constraints, "CA:FALSE");
        std::string san;
        for (const auto& dns : names.dns) {
            san += (san.empty() ? "DNS:" : ",DNS:") + dns;
        }
        for (const auto& ip : names.ips) {
            san += (san.empty() ? "IP:" : ",IP:") + ip;
        }
        if (!san.empty()) {
            add_extension(certificate, signer, NID_subject_alt_name, san);
        }
        add_extension(certificate, signer, NID_ext_key_usage, "serverAuth");
    }
    add_extension(certificate, signer, NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers every field and extension set above.
    X509_sign(certificate, issuer_key ? issuer_key : key, EVP_sha256());
    return certificate;
}

} // namespace

CertificateFactory::CertificateFactory()
    : ca_key_(new Key{new_key()})
{
    X509* ca = make_certificate(ca_key_->pkey, "Varno Test CA", nullptr, nullptr, true, {}, false);
    ca_.certificate = pem_of(ca);
    ca_.key = pem_of(ca_key_->pkey);
    X509_free(ca);
}

CertificateFactory::~CertificateFactory()
{
    EVP_PKEY_free(ca_key_->pkey);
    delete ca_key_;
}

PemPair CertificateFactory::server(const ServerNames& names, bool expired) const
{
    // The BIO only reads the PEM bytes held by `ca_`, which stay in place until it is freed.
    BIO* bio = BIO_new_mem_buf(ca_.certificate.data(), static_cast<int>(ca_.certificate.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    EVP_PKEY* key = new_key();
    X509* certificate = make_certificate(key, "test server", ca, ca_key_->pkey, false, names, expired);
    PemPair pem{pem_of(certificate), pem_of(key)};
    X509_free(certificate);
    X509_free(ca);
    EVP_PKEY_free(key);
    return pem;
}

PemPair CertificateFactory::self_signed(const ServerNames& names)
{
    EVP_PKEY* key = new_key();
    X509* certificate = make_certificate(key, "self-signed server", nullptr, nullptr, false, names, false);
    PemPair pem{pem_of(certificate), pem_of(key)};
    X509_free(certificate);
    EVP_PKEY_free(key);
    return pem;
}

std::pair<std::filesystem::path, std::filesystem::path>
CertificateFactory::write(const std::filesystem::path& folder, const std::string& name, const PemPair& pem)
{
    const auto crt = folder / (name + ".crt");
    const auto key = folder / (name + ".key");
    std::ofstream(crt) << pem.certificate;
    std::ofstream(key) << pem.key;
    // Replaces the whole mode, leaving the private key readable and writable by its owner alone.
    std::filesystem::permissions(key, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return {crt, key};
}

} // namespace qel_common::testing

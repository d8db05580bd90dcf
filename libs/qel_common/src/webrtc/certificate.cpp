/*
 * Makes a P-256 key and a certificate signed with it, encodes both as PEM and computes the SHA-256
 * fingerprint in the form an SDP attribute uses. The work runs on a short-lived thread that is
 * joined before the result is returned, so callers see a plain blocking call. OpenSSL objects are
 * held by owning pointers, which lets a failing step return at once without leaks.
 */
#include "webrtc/certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <thread>

namespace qel_common::webrtc {

namespace {

// Turns an OpenSSL free function into a stateless deleter, so the pointer stays as small as a raw
// one.
template <auto Free>
struct Deleter
{
    template <class T>
    void operator()(T* p) const
    {
        Free(p);
    }
};

Error openssl_error(std::string_view step)
{
    return make_error(ErrorKind::Other, "DTLS certificate: " + std::string(step) + " failed");
}

Result<Certificate> make_on_this_thread()
{
    std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
    if (!key) {
        return openssl_error("key generation");
    }
    std::unique_ptr<X509, Deleter<X509_free>> cert(X509_new());
    if (!cert) {
        return openssl_error("certificate allocation");
    }
    std::uint64_t serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    // The shift clears the top bit, which keeps the serial within eight bytes as a positive DER
    // integer.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
    // Starts a day in the past, so a peer whose clock runs behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 86400);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("webrtc"), -1, -1, 0);
    // Issuer equal to subject makes it self-signed.
    X509_set_issuer_name(cert.get(), name);
    if (X509_set_pubkey(cert.get(), key.get()) != 1 || X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return openssl_error("signing");
    }
    std::unique_ptr<BIO, Deleter<BIO_free>> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert.get()) != 1 ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        return openssl_error("PEM encoding");
    }
    // The data belongs to the BIO and has to be copied while the BIO is alive.
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    Certificate out;
    out.pem.assign(data, static_cast<std::size_t>(size));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(cert.get(), EVP_sha256(), digest, &length) != 1) {
        return openssl_error("fingerprint");
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    out.fingerprint = "sha-256 ";
    // A byte 0x0A followed by 0xF3 is written as "0A:F3".
    for (unsigned i = 0; i < length; ++i) {
        if (i) {
            out.fingerprint += ':';
        }
        out.fingerprint += hex[digest[i] >> 4];
        out.fingerprint += hex[digest[i] & 15];
    }
    return out;
}

} // namespace

Result<Certificate> make_certificate()
{
    // On a thread of its own: OpenSSL keeps per-thread state until a thread ends, and the WebRTC
    // runtime's threads never do.
    std::optional<Result<Certificate>> made;
    std::thread([&] { made.emplace(make_on_this_thread()); }).join();
    return std::move(*made);
}

} // namespace qel_common::webrtc

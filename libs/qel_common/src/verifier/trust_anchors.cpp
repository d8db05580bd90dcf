/*
 * Joins the compiled roots with the platform's and hands them out as X509 objects or as one PEM
 * text, compiled ones first in both. The compiled part is built once, in function-local statics
 * that C++ initialises a single time even when threads race, and is then only read. Platform roots
 * are loaded on each call. The PEM form drops a platform root whose DER bytes match a compiled
 * one; the object form keeps both.
 */
#include "trust_anchors.h"

#include "log.h"
#include "verifier/compiled_roots.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <memory>
#include <optional>
#include <set>

namespace qel_common::verifier {

namespace {

constexpr std::string_view kLogTarget = "qel_common::verifier";

// A certificate that does not parse is skipped.
const std::vector<X509Ptr>& compiled_anchors()
{
    static const std::vector<X509Ptr> anchors = [] {
        std::vector<X509Ptr> parsed;
        for (const auto& root : compiled_roots()) {
            // d2i_X509 moves the pointer past what it read, so it gets a copy.
            const unsigned char* der = root.der;
            if (X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(root.size))) {
                parsed.emplace_back(certificate);
            }
        }
        ERR_clear_error();
        return parsed;
    }();
    return anchors;
}

// Two items a and b become ["a", "b"]. A test matches the opening of this text in the log.
std::string debug_list(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i == 0 ? "\"" : ", \"") + items[i] + "\"";
    }
    return out + "]";
}

struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The platform roots, with the loader's errors logged as one warning.
std::vector<X509Ptr> platform_roots()
{
    auto platform = load_platform_roots();
    if (!platform.errors.empty()) {
        log::warn(kLogTarget, "native root CA certificate loading errors: " + debug_list(platform.errors));
    }
    // The move is needed: a member of a local is not moved implicitly on return, and a vector of
    // X509Ptr cannot be copied.
    return std::move(platform.certificates);
}

std::optional<std::string> der_of(X509* certificate)
{
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, which is then ours to release
    // with OPENSSL_free.
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) {
        ERR_clear_error();
        return std::nullopt;
    }
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

bool append_pem(std::string& out, X509* certificate)
{
    const std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1) {
        ERR_clear_error();
        return false;
    }
    char* data = nullptr;
    // This only lends a pointer into the BIO, so the bytes are copied before bio is freed at the
    // end of the function.
    const long size = BIO_get_mem_data(bio.get(), &data);
    out.append(data, static_cast<std::size_t>(size));
    return true;
}

// The compiled anchors as PEM, and their DER forms to tell platform duplicates by; made once.
struct CompiledPem
{
    std::string text;
    std::set<std::string, std::less<>> der;
    bool ok = true;
};

const CompiledPem& compiled_pem()
{
    static const CompiledPem made = [] {
        CompiledPem pem;
        for (const auto& certificate : compiled_anchors()) {
            const auto der = der_of(certificate.get());
            // One failure keeps ok false for good and stops further writing. The result is static,
            // so trust_anchors_pem then returns its error on each call.
            pem.ok = pem.ok && der && append_pem(pem.text, certificate.get());
            if (der) {
                pem.der.insert(*der);
            }
        }
        return pem;
    }();
    return made;
}

} // namespace

// The compiled member refers to the static list and costs no copy; the platform certificates
// belong to the returned object.
TrustAnchors load_trust_anchors()
{
    return TrustAnchors{compiled_anchors(), platform_roots()};
}

Result<std::string> trust_anchors_pem()
{
    const auto& compiled = compiled_pem();
    if (!compiled.ok) {
        return make_error(ErrorKind::Other, "a trust anchor could not be written as PEM");
    }
    std::string out = compiled.text;
    // A platform root that repeats a compiled one adds no trust, only parsing on every handle.
    for (const auto& certificate : platform_roots()) {
        const auto der = der_of(certificate.get());
        // A root whose DER form cannot be made is treated as new. Only the compiled set is
        // consulted, so platform roots are not compared with each other.
        if (der && compiled.der.contains(*der)) {
            continue;
        }
        if (!append_pem(out, certificate.get())) {
            return make_error(ErrorKind::Other, "a trust anchor could not be written as PEM");
        }
    }
    return out;
}

} // namespace qel_common::verifier

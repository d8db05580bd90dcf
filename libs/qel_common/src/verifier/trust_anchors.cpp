#include "trust_anchors.h"

#include "log.h"
#include "verifier/compiled_roots.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <memory>

namespace qel_common::verifier {

namespace {

constexpr std::string_view kLogTarget = "qel_common::verifier";

// A certificate that does not parse is skipped.
const std::vector<X509Ptr>& compiled_anchors()
{
    static const std::vector<X509Ptr> anchors = [] {
        std::vector<X509Ptr> parsed;
        for (const auto& root : compiled_roots()) {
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

} // namespace

TrustAnchors load_trust_anchors()
{
    auto platform = load_platform_roots();
    if (!platform.errors.empty()) {
        log::warn(kLogTarget, "native root CA certificate loading errors: " + debug_list(platform.errors));
    }
    return TrustAnchors{compiled_anchors(), std::move(platform.certificates)};
}

Result<std::string> trust_anchors_pem()
{
    const auto anchors = load_trust_anchors();
    const std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out) {
        return make_error(ErrorKind::Other, "no memory for the trust anchors");
    }
    for (const auto* list : {&anchors.compiled, &anchors.platform}) {
        for (const auto& certificate : *list) {
            if (PEM_write_bio_X509(out.get(), certificate.get()) != 1) {
                ERR_clear_error();
                return make_error(ErrorKind::Other, "a trust anchor could not be written as PEM");
            }
        }
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

} // namespace qel_common::verifier

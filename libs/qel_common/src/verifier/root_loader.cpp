/*
 * Collects root certificates from the places the environment names, or from the system bundle when
 * it names none. A file is read whole, its text goes through a cache keyed by path to the PEM
 * parser, and certificates and errors end up in one LoadedRoots. A source that fails adds an error
 * text and loading goes on with the next. The cache is shared by the process behind a mutex, so
 * callers receive their own references to the certificates held there.
 */
#include "root_loader.h"

#include "system_paths.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace qel_common::verifier {

namespace {

// Takes the newest entry of OpenSSL's per-thread error queue and empties the queue, so a later
// call cannot report this failure as its own.
std::string openssl_error_text()
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// X509 objects are reference counted: the reference added here is the one the returned pointer
// frees, so cache and caller can drop theirs in any order.
X509Ptr share(const X509Ptr& certificate)
{
    X509_up_ref(certificate.get());
    return X509Ptr(certificate.get());
}

// Parsing is what costs: a file whose bytes are those parsed last time gives the same
// certificates again, so only a changed file is parsed anew.
PemCertificates parse_file_text(const std::filesystem::path& path, const std::string& text)
{
    struct Parsed
    {
        std::string text;
        PemCertificates pem;
    };
    static std::mutex mutex;
    static std::map<std::string, Parsed, std::less<>> parsed;
    // Held while parsing too, so a second thread asking for the same file waits and then finds it
    // parsed.
    std::lock_guard lock(mutex);
    auto it = parsed.find(path.string());
    if (it == parsed.end() || it->second.text != text) {
        it = parsed.insert_or_assign(path.string(), Parsed{text, parse_pem_certificates(text)}).first;
    }
    PemCertificates copy;
    // The error is cached with the certificates: an unchanged broken file reports its fault on
    // each load.
    copy.error = it->second.pem.error;
    for (const auto& certificate : it->second.pem.certificates) {
        copy.certificates.push_back(share(certificate));
    }
    return copy;
}

// Here required decides whether a missing or empty file is an error; a broken PEM block is
// reported either way. SSL_CERT_FILE passes true. Folder entries and the system bundle pass false,
// since a folder may hold files without certificates.
void load_file(const std::filesystem::path& path, bool required, LoadedRoots& roots)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (required) {
            roots.errors.push_back("could not open " + path.string());
        }
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = parse_file_text(path, text.str());
    if (!parsed.error.empty()) {
        roots.errors.push_back("could not load PEM file " + path.string() + ": " + parsed.error);
    } else if (parsed.certificates.empty() && required) {
        roots.errors.push_back("no certificates in PEM file " + path.string());
    }
    // Runs after an error as well: blocks that parsed before the broken one are kept.
    for (auto& certificate : parsed.certificates) {
        roots.certificates.push_back(std::move(certificate));
    }
}

void load_folder(const std::filesystem::path& folder, LoadedRoots& roots)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        roots.errors.push_back("could not read folder " + folder.string() + ": " + ec.message());
        return;
    }
    for (const auto& entry : it) {
        // Follows symbolic links, so a link to a file is loaded; subfolders are not entered.
        if (entry.is_regular_file(ec)) {
            load_file(entry.path(), false, roots);
        }
    }
}

} // namespace

PemCertificates parse_pem_certificates(const std::string& pem)
{
    PemCertificates result;
    ERR_clear_error();
    // The BIO reads pem's own memory without copying it, so the text must stay alive and unchanged
    // until BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        result.error = openssl_error_text();
        return result;
    }
    // Stops at the first block that fails. Of three blocks with the second broken, the first is
    // returned with the error and the third is not looked at.
    for (;;) {
        X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (certificate == nullptr) {
            const unsigned long code = ERR_peek_last_error();
            // The end of the text shows as "no start line"; anything else is a broken block.
            if (code != 0 && !(ERR_GET_LIB(code) == ERR_LIB_PEM && ERR_GET_REASON(code) == PEM_R_NO_START_LINE)) {
                result.error = openssl_error_text();
            }
            ERR_clear_error();
            break;
        }
        result.certificates.emplace_back(certificate);
    }
    BIO_free(bio);
    return result;
}

LoadedRoots load_platform_roots()
{
    LoadedRoots roots;
    const char* file = std::getenv("SSL_CERT_FILE");
    const char* dirs = std::getenv("SSL_CERT_DIR");
    if (file != nullptr && *file != '\0') {
        load_file(file, true, roots);
    }
    if (dirs != nullptr && *dirs != '\0') {
        std::string_view rest = dirs;
        // Empty parts are skipped: "/a::/b" loads /a, then /b.
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const auto dir = rest.substr(0, colon);
            if (!dir.empty()) {
                load_folder(std::string(dir), roots);
            }
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    // A variable set to the empty string counts as unset. One that is set keeps the bundle out
    // even if what it names fails to load.
    if ((file == nullptr || *file == '\0') && (dirs == nullptr || *dirs == '\0')) {
        load_file(system_paths::get(system_paths::Entry::CaBundle), false, roots);
    }
    return roots;
}

} // namespace qel_common::verifier

#include "trust_store.h"

#include "process_state.h"
#include "system_paths.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace libtarnwick::qels_http {
namespace {

constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

std::string default_system_ca_file()
{
    return qel_common::system_paths::under_root(kSystemCaFile).string();
}

// The platform roots as PEM, read afresh per client.
qel_common::Result<std::string> default_portable_pem()
{
    std::ifstream in(default_system_ca_file(), std::ios::binary);
    std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        return qel_common::make_error(qel_common::ErrorKind::NotFound, "no trust anchors could be read");
    }
    return pem;
}

std::mutex g_mutex;
TrustSources g_sources;

const bool g_reset_registered = qel_common::process_state::register_reset([] {
    std::lock_guard lock(g_mutex);
    g_sources = {};
});

} // namespace

TrustSources trust_sources()
{
    TrustSources sources;
    {
        std::lock_guard lock(g_mutex);
        sources = g_sources;
    }
    if (!sources.system_ca_file) {
        sources.system_ca_file = default_system_ca_file;
    }
    if (!sources.portable_pem) {
        sources.portable_pem = default_portable_pem;
    }
    return sources;
}

void set_trust_sources(TrustSources sources)
{
    std::lock_guard lock(g_mutex);
    g_sources = std::move(sources);
}

} // namespace libtarnwick::qels_http

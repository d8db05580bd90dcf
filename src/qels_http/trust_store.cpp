#include "trust_store.h"

#include "process_state.h"
#include "system_paths.h"
#include "verifier/trust_anchors.h"

#include <mutex>

namespace libtarnwick::qels_http {
namespace {

// The same bundle the portable stack's platform root loader falls back to.
std::string default_system_ca_file()
{
    return qel_common::system_paths::get(qel_common::system_paths::Entry::CaBundle).string();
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
        // The portable stack's own anchors, platform roots read afresh per client.
        sources.portable_pem = qel_common::verifier::trust_anchors_pem;
    }
    return sources;
}

void set_trust_sources(TrustSources sources)
{
    std::lock_guard lock(g_mutex);
    g_sources = std::move(sources);
}

} // namespace libtarnwick::qels_http

#pragma once

// The release server of the updater's tests (release_server.py, Debian's python3) over TLS with
// a certificate of a per-run test CA for the release hosts. Starting it points the HTTP clients
// at it: the portable trust store holds the CA, and connections to the release hosts on port
// 443 go to its loopback port.

#include "https_peers.h"

#include <filesystem>
#include <memory>
#include <string>

namespace libtarnwick::updater::testing {

class ReleaseServer
{
public:
    // Serves the files of `images` under any tag; the version check's answer is `version_url`.
    ReleaseServer(const std::filesystem::path& dir, const std::filesystem::path& images,
                  const std::string& version_url);
    int port() const { return process_->port(); }
    // Installs the trust and the connect-to override (again after a process-state reset).
    void route_clients() const;

    // "https://" + release asset host + "/tarnwick/tarnwick/releases/download/" + tag + "/" + file.
    static std::string asset_url(const std::string& tag, const std::string& file);

private:
    std::filesystem::path dir_;
    std::unique_ptr<qels_http::testing::PeerProcess> process_;
};

} // namespace libtarnwick::updater::testing

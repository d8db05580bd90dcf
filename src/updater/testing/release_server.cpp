/*
 * Starts the Python release server with a freshly issued certificate and steers the HTTP clients
 * to it. The constructor makes the CA, issues the leaf for both release hosts, starts the process
 * with those files and then calls route_clients, which needs the CA file and the port of the
 * running process.
 */
#include "release_server.h"

#include "easy_handle.h"
#include "peers.h"
#include "release_asset_host.h"
#include "trust_store.h"
#include "version_check.h"

namespace libtarnwick::updater::testing {

ReleaseServer::ReleaseServer(const std::filesystem::path& dir, const std::filesystem::path& images,
                             const std::string& version_url)
    : dir_(dir)
{
    qels_http::testing::make_ca(dir, "release_ca");
    const auto api_host = common::release_endpoint().substr(8, common::release_endpoint().find('/', 8) - 8);
    qels_http::testing::issue_certificate(dir, "release_ca", "release_leaf",
                                          "DNS:" + std::string(kReleaseAssetHost) + ",DNS:" + api_host);
    process_ = std::make_unique<qels_http::testing::PeerProcess>(
        std::vector<std::string>{std::string(qel_common::testing::kDebianPython),
                                 (qel_common::testing::source_dir() / "src/updater/testing/release_server.py").string(),
                                 (dir / "release_leaf.crt").string(), (dir / "release_leaf.key").string(),
                                 images.string(), version_url},
        true);
    route_clients();
}

void ReleaseServer::route_clients() const
{
    const auto ca = qels_http::testing::read_text(dir_ / "release_ca.crt");
    const auto system = (dir_ / "release_ca.crt").string();
    qels_http::set_trust_sources(
        {[system] { return system; }, [ca]() -> qel_common::Result<std::string> { return ca; }});
    const auto loopback = ":443:127.0.0.1:" + std::to_string(port());
    const auto api_host = common::release_endpoint().substr(8, common::release_endpoint().find('/', 8) - 8);
    qels_http::set_connect_to_override({std::string(kReleaseAssetHost) + loopback, api_host + loopback});
}

std::string ReleaseServer::asset_url(const std::string& tag, const std::string& file)
{
    return "https://" + std::string(kReleaseAssetHost) + "/tarnwick/tarnwick/releases/download/" + tag + "/" + file;
}

} // namespace libtarnwick::updater::testing

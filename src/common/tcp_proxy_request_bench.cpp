// post_over_tcp_proxy per request (connect, key exchange, one request and one answer through the
// scripted rendezvous server to a local HTTP server) against post_over_http to the same server:
// one connect, one exchange and one relay hop more.

#include "api_request.h"
#include "bench_home.h"
#include "bench_ratio.h"
#include "https_peers.h"
#include "rendezvous_proxy_peer.h"
#include "runtime/block_on.h"
#include "tcp_proxy_request.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qel_common::runtime::block_on;

struct Fixture
{
    Fixture()
        : dir(fs::temp_directory_path() / ("varno-tcp-proxy-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(dir);
        http = std::make_unique<libtarnwick::qels_http::testing::ScriptedServer>(dir);
        peer =
            std::make_unique<libtarnwick::common::testing::RendezvousProxyPeer>("proxy", std::to_string(http->port()));
        url = "http://127.0.0.1:" + std::to_string(http->port()) + "/bench?body=ok";
    }
    ~Fixture()
    {
        peer.reset();
        http.reset();
        fs::remove_all(dir);
    }
    // The options point at the peer again after any reset.
    void use() const
    {
        qel_common::testing::bench_home();
        peer->use();
    }
    fs::path dir;
    std::unique_ptr<libtarnwick::qels_http::testing::ScriptedServer> http;
    std::unique_ptr<libtarnwick::common::testing::RendezvousProxyPeer> peer;
    std::string url;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_PostOverTcpProxy(benchmark::State& state)
{
    auto& f = fixture();
    f.use();
    for (auto _ : state) {
        auto result = block_on(libtarnwick::common::post_over_tcp_proxy(f.url, R"({"a":1})", ""));
        if (!result) {
            state.SkipWithError(result.error().text.c_str());
            break;
        }
    }
}
BENCHMARK(BM_PostOverTcpProxy)->UseRealTime();

void BM_PostOverHttp(benchmark::State& state)
{
    auto& f = fixture();
    f.use();
    for (auto _ : state) {
        auto result = block_on(libtarnwick::common::post_over_http(f.url, R"({"a":1})", ""));
        if (!result) {
            state.SkipWithError(result.error().text.c_str());
            break;
        }
    }
}
BENCHMARK(BM_PostOverHttp)->UseRealTime();

} // namespace

VARNO_BENCH_RATIO(post_over_tcp_proxy, "post_over_tcp_proxy vs post_over_http, same local HTTP server",
                  "BM_PostOverTcpProxy/real_time", "BM_PostOverHttp/real_time", 0.33);

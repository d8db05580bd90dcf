// http_json_request per request (client built with the PortableTls blob of the compiled and
// platform anchors, handshake, POST) against a bare libcurl handle doing the same POST with the
// system CA file, same local HTTPS server. Both stores also hold the bench's CA, which signed it.

#include "bench_ratio.h"
#include "http_json_request.h"

#include "https_peers.h"
#include "process_state.h"
#include "runtime/block_on.h"
#include "system_paths.h"
#include "tls/tls_choice.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using libtarnwick::qels_http::testing::Pki;
using libtarnwick::qels_http::testing::ScriptedServer;

struct Fixture
{
    Fixture()
        : dir(fs::temp_directory_path() / ("varno-http-bench-" + std::to_string(getpid())))
        , pki(dir)
        , server(dir, "p_leaf")
        , url(libtarnwick::qels_http::testing::https_url(server, "localhost", "/bench?body=ok"))
    {
        // The machine's roots with the bench's CA added, which signed the server: the platform
        // roots of the portable store and the bare handle's CA file alike.
        ca_file = (dir / "system_and_ca_p.crt").string();
        std::ofstream(ca_file) << libtarnwick::qels_http::testing::read_text(
                                      qel_common::system_paths::get(qel_common::system_paths::Entry::CaBundle))
                               << libtarnwick::qels_http::testing::read_text(dir / "ca_p.crt");
        setenv("SSL_CERT_FILE", ca_file.c_str(), 1);
        unsetenv("SSL_CERT_DIR");
    }
    ~Fixture() { fs::remove_all(dir); }
    fs::path dir;
    Pki pki;
    ScriptedServer server;
    std::string url;
    std::string ca_file;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

void BM_HttpJsonRequest(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto result = qel_common::runtime::block_on(libtarnwick::common::http_json_request(
            f.url, R"({"a":1})", "", f.url, qel_common::tls::TlsType::PortableTls, false));
        if (!result) {
            state.SkipWithError(result.error().text.c_str());
            break;
        }
    }
}
BENCHMARK(BM_HttpJsonRequest)->UseRealTime();

void BM_BareCurlPost(benchmark::State& state)
{
    auto& f = fixture();
    const auto& ca_file = f.ca_file;
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        curl_easy_setopt(easy, CURLOPT_URL, f.url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, R"({"a":1})");
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        const auto code = curl_easy_perform(easy);
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
        if (code != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(code));
            break;
        }
    }
}
BENCHMARK(BM_BareCurlPost)->UseRealTime();

} // namespace

VARNO_BENCH_RATIO(http_json_request, "http_json_request vs a bare libcurl POST, local HTTPS",
                  "BM_HttpJsonRequest/real_time", "BM_BareCurlPost/real_time", 1 / 1.5);

// download_release_image of a 512 MiB image from the local HTTPS release server into the
// temporary system root (trial HEAD, 8192-byte pieces, written to disk) against a bare libcurl
// handle writing the same URL to /dev/null, in the same run.

#include "bench_ratio.h"
#include "download_release_image.h"
#include "release_server.h"

#include "system_paths.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using libtarnwick::updater::testing::ReleaseServer;

// 512 shifted left by 20 bits is 536,870,912 bytes. The same figure sizes the file, checks the
// download and gives the throughput.
constexpr std::uintmax_t kImageBytes = 512ull << 20;
const std::string kImageName = "tarnwick-9.9.9-x86_64.dmg";

// Built on first use by fixture() and shared by both benchmarks, so they fetch the same file from
// the same server. The process id in the folder name keeps simultaneous runs apart.
struct Fixture
{
    Fixture()
        : dir(fs::temp_directory_path() / ("varno-download-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(dir / "images");
        fs::create_directories(dir / "root" / "tmp");
        // One byte creates the file; resize_file then extends it with zeros, which spares writing
        // the full size from here.
        std::ofstream(dir / "images" / kImageName).put('\0');
        fs::resize_file(dir / "images" / kImageName, kImageBytes);
        server = std::make_unique<ReleaseServer>(dir, dir / "images", "");
        qel_common::system_paths::set_root(dir / "root");
        url = ReleaseServer::asset_url("9.9.9", kImageName);
    }
    ~Fixture()
    {
        // The server is stopped before its folder is deleted. Left to member destruction, it would
        // still be running during remove_all.
        server.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<ReleaseServer> server;
    std::string url;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Each piece written to /dev/null, as curl's own tool would with -o /dev/null.
std::size_t to_null(char* data, std::size_t size, std::size_t count, void* fd)
{
    // A failed write returns -1, which converts to the largest size_t. That differs from the size
    // of the piece, so curl ends the transfer with a write error.
    return static_cast<std::size_t>(::write(*static_cast<int*>(fd), data, size * count));
}

void BM_DownloadReleaseImage(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state) {
        auto downloaded = libtarnwick::updater::download_release_image(f.url);
        if (!downloaded || fs::file_size(downloaded->image) != kImageBytes) {
            state.SkipWithError(downloaded ? "short image" : downloaded.error().text.c_str());
            break;
        }
        // Deleting the image is kept out of the measured time; without the deletion each iteration
        // would leave another 512 MiB on disk.
        state.PauseTiming();
        fs::remove_all(downloaded->directory);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}
// Real time is measured because CPU time would leave out the waits for network and disk.
BENCHMARK(BM_DownloadReleaseImage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareCurlDownload(benchmark::State& state)
{
    auto& f = fixture();
    const auto ca_file = (f.dir / "release_ca.crt").string();
    const auto loopback =
        std::string(f.url.substr(8, f.url.find('/', 8) - 8)) + ":443:127.0.0.1:" + std::to_string(f.server->port());
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        // A new handle for each iteration means a new connection and TLS handshake each time.
        CURL* easy = curl_easy_init();
        curl_slist* connect_to = curl_slist_append(nullptr, loopback.c_str());
        curl_easy_setopt(easy, CURLOPT_URL, f.url.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &to_null);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &null_fd);
        const auto code = curl_easy_perform(easy);
        // curl does not copy this list, so it may be freed only once the transfer is over.
        curl_slist_free_all(connect_to);
        curl_easy_cleanup(easy);
        if (code != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(code));
            break;
        }
    }
    ::close(null_fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kImageBytes));
}
BENCHMARK(BM_BareCurlDownload)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

VARNO_BENCH_RATIO(download_vs_bare, "download_release_image 512 MiB", "BM_DownloadReleaseImage/iterations:3/real_time",
                  "BM_BareCurlDownload/iterations:3/real_time", 0.8);

} // namespace

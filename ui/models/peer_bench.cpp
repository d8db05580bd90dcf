// Decoding peer lists (a 100-peer page of about 40 KB and a 5,000-peer list) into shared Peer
// records, against QJsonDocument's parse of the same text.

#include "peers.h"

#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QJsonDocument>

#include <string>

namespace ui {
namespace {

// The text depends on the count alone, so runs are comparable. The ids are distinct and keep nine
// digits: the second is 100007919, and the last of 5,000 is 139587081.
std::string peerList(int count)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = std::to_string(100000000 + i * 7919);
        list.push_back({{"id", id},
                        {"hash", "a9Xk2Lq8Zr4Tn6Wb1Vc3Yd5Me7Pf0Gh"},
                        {"password", ""},
                        {"username", "user" + std::to_string(i)},
                        {"hostname", "workstation-" + std::to_string(i) + ".office.example.net"},
                        {"platform", i % 3 == 0   ? "Windows"
                                     : i % 3 == 1 ? "Mac OS"
                                                  : "Linux"},
                        {"alias", "Desk " + std::to_string(i)},
                        {"tags", {"office", "floor-" + std::to_string(i % 5)}},
                        {"forceAlwaysRelay", "false"},
                        {"rdpPort", ""},
                        {"rdpUsername", ""},
                        {"loginName", "login" + std::to_string(i)},
                        {"device_group_name", "Group " + std::to_string(i % 12)},
                        {"note", "Second floor, next to the printer; ask before connecting."},
                        {"same_server", i % 2 == 0}});
    }
    return list.dump();
}

void decodeInto(benchmark::State& state, const std::string& text)
{
    // The decoded records are destroyed at the end of each pass, so freeing them is part of the
    // measured time. DoNotOptimize keeps the compiler from removing a decode whose result goes
    // unused.
    for (auto _ : state) {
        auto peers = Peers::decodePeers(text);
        benchmark::DoNotOptimize(peers);
    }
    // Total bytes read, from which the library derives the throughput.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void parseWithQt(benchmark::State& state, const std::string& text)
{
    // Converted once before the loop, so the copy into a QByteArray does not count against Qt.
    const QByteArray bytes = QByteArray::fromStdString(text);
    for (auto _ : state) {
        auto document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// Built on first use and kept, so both page benchmarks read the same text. The call is evaluated
// before the timed loop starts, which leaves the building out of the measurement.
const std::string& page()
{
    static const std::string text = peerList(100);
    return text;
}

// Shared by the two large benchmarks in the same way.
const std::string& bigList()
{
    static const std::string text = peerList(5000);
    return text;
}

void BM_DecodePeerPage(benchmark::State& state)
{
    decodeInto(state, page());
}
void BM_QtParsePeerPage(benchmark::State& state)
{
    parseWithQt(state, page());
}
void BM_DecodePeerList5000(benchmark::State& state)
{
    decodeInto(state, bigList());
}
void BM_QtParsePeerList5000(benchmark::State& state)
{
    parseWithQt(state, bigList());
}

// The ratios below refer to these functions by name as text, so renaming one means changing its
// string there as well.
BENCHMARK(BM_DecodePeerPage);
BENCHMARK(BM_QtParsePeerPage);
BENCHMARK(BM_DecodePeerList5000);
BENCHMARK(BM_QtParsePeerList5000);

// The aim: at most 1.5 times Qt's parse of the same text (a ratio of at least 0.67).
VARNO_BENCH_RATIO(peer_page, "decode a 100-peer page into peers vs QJsonDocument (aim 0.67)", "BM_DecodePeerPage",
                  "BM_QtParsePeerPage", 0.67);
// The large list has its own ratio, so a decoder that slows down with the number of peers shows up
// even when the page still meets its aim.
VARNO_BENCH_RATIO(peer_list, "decode 5,000 peers into peers vs QJsonDocument (aim 0.67)", "BM_DecodePeerList5000",
                  "BM_QtParsePeerList5000", 0.67);

} // namespace
} // namespace ui

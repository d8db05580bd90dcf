// 1 MiB messages (18 fragments) between two of our peers through webrtc_stream_send and
// webrtc_stream_read, against werift to werift moving the same messages, and against raw
// 60001-byte writes and reads on the same channel. The binary runs itself inside the test
// namespace, where every candidate is loopback or documentation and coturn is the only server.

#include "bench_home.h"
#include "bench_ratio.h"
#include "config/option_scopes.h"
#include "webrtc/endpoint.h"
#include "webrtc/setup.h"
#include "webrtc_peers.h"
#include "webrtc_run.h"
#include "webrtc_signalling.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

// Times three ways of moving 1 MiB messages over a data channel and compares the first with the
// other two by their real times. A static initialiser first restarts the process inside the
// namespace, before main runs. The first benchmark that needs it then builds one shared setting,
// with coturn, our two connected peers and two werift peers, both pairs warmed up. BM_OursToOurs
// and BM_RawSends use the same channel, so each must leave it empty for the other. The ratios find
// benchmarks by name, so a rename has to be made in both places.
VARNO_BENCH_RATIO(ours_vs_werift, "WebRTC 1 MiB messages, ours against werift to werift", "BM_OursToOurs/real_time",
                  "BM_WeriftToWerift/real_time", 2.0);
VARNO_BENCH_RATIO(ours_vs_raw, "WebRTC 1 MiB messages, fragments against raw 60001-byte sends",
                  "BM_OursToOurs/real_time", "BM_RawSends/real_time", 0.95);

namespace {

using namespace qel_common;
using namespace qel_common::webrtc;
using nlohmann::json;
using testing::run_on_webrtc_runtime;
using testing::start_on_webrtc_runtime;

constexpr std::size_t kMessage = 1 << 20;

// Outside the namespace the binary starts again inside it, with the same arguments.
const bool in_namespace = [] {
    // A process already inside has this variable, and returning here is what keeps the binary from
    // starting itself again without end.
    if (std::getenv("VARNO_NETNS_client")) {
        return true;
    }
    // A static initialiser gets no argc or argv, so the arguments are read back from the
    // NUL-separated list that Linux keeps here.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    // By its real path: "/proc/self/exe" would name the runner's own programs once they run it.
    std::vector<std::string> args{VARNO_NETNS_RUN, VARNO_WEBRTC_TOPOLOGY,
                                  std::filesystem::read_symlink("/proc/self/exe").string()};
    // Starts at the NUL that ends the program name, which is left out because the real path
    // replaces it. For "bench\0--x\0" the first NUL is at 5 and the next at 9, so substr(6, 3)
    // gives "--x"; then at + 1 is 10, the whole size, and the loop ends.
    for (std::size_t at = all.find('\0'); at != std::string::npos && at + 1 < all.size();) {
        const auto end = all.find('\0', at + 1);
        args.push_back(all.substr(at + 1, end - at - 1));
        at = end;
    }
    // These pointers reach into the strings of args, so args must not change from here on; execv
    // also needs the closing null.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror("webrtc_bench: cannot start the namespace runner");
    std::exit(1);
}();

struct OurPair
{
    WebRtcStream offerer;
    WebRtcStream answerer;
};

void pump_candidates(const WebRtcStream& from, const WebRtcStream& to)
{
    while (auto candidate = run_on_webrtc_runtime(testing::next_local_candidate(from))) {
        (void)run_on_webrtc_runtime(testing::add_remote_candidate(to, *candidate));
    }
}

struct Setting
{
    std::unique_ptr<testing::Coturn> coturn;
    std::unique_ptr<OurPair> ours;
    std::unique_ptr<testing::WeriftPeer> werift_a;
    std::unique_ptr<testing::WeriftPeer> werift_b;
};

// Made on first use and never deleted, so nothing is torn down through these pointers at exit.
// Each benchmark asks for it before its timing loop, which keeps negotiation and warm-up out of
// the results.
Setting& setting()
{
    static Setting* const made = [] {
        auto* s = new Setting();
        testing::bench_home();
        // The peers' scripts are found from the checkout, as in the tests.
        setenv("VARNO_SOURCE_DIR", VARNO_SOURCE_ROOT, 0);
        setenv("GST_REGISTRY", (std::filesystem::temp_directory_path() / "varno-bench-gst-registry.bin").c_str(), 1);
        s->coturn = std::make_unique<testing::Coturn>(testing::bench_home());
        config::set_option("ice-servers", testing::Coturn::ice_servers());
        // An empty remote endpoint makes an offerer. Its endpoint text makes the answerer, whose
        // own text goes back to the offerer as the answer.
        auto offerer = run_on_webrtc_runtime(webrtc_stream_setup("", 0, false));
        auto answerer = run_on_webrtc_runtime(webrtc_stream_setup(*offerer->endpoint, 0, false));
        if (!offerer || !answerer ||
            !run_on_webrtc_runtime(testing::set_remote_answer(*offerer, *answerer->endpoint))) {
            std::fprintf(stderr, "webrtc_bench: our peers did not negotiate\n");
            std::exit(1);
        }
        std::printf("webrtcbin endpoints: offer %zu bytes, answer %zu bytes (budget 1024)\n", offerer->endpoint->size(),
                    answerer->endpoint->size());
        // The endpoint texts carry no candidate lines, so each side's candidates have to be passed
        // on before the sessions can open.
        pump_candidates(*offerer, *answerer);
        pump_candidates(*answerer, *offerer);
        (void)run_on_webrtc_runtime(wait_session_open(*offerer));
        (void)run_on_webrtc_runtime(wait_session_open(*answerer));
        s->ours = std::make_unique<OurPair>(OurPair{*offerer, *answerer});

        s->werift_a = std::make_unique<testing::WeriftPeer>();
        s->werift_b = std::make_unique<testing::WeriftPeer>();
        auto offer = s->werift_a->request({{"cmd", "offer"},
                                           {"ice", testing::Coturn::werift_ice()},
                                           {"channels", json::array({{{"label", "bootstrap"}}})}});
        auto answer = s->werift_b->request(
            {{"cmd", "answer"}, {"ice", testing::Coturn::werift_ice()}, {"endpoint", offer["endpoint"]}});
        s->werift_a->request({{"cmd", "remote_answer"}, {"endpoint", answer["endpoint"]}});
        for (auto [from, to] :
             {std::pair{s->werift_a.get(), s->werift_b.get()}, {s->werift_b.get(), s->werift_a.get()}}) {
            while (auto event = from->wait_event([](const json& e) {
                return e.value("event", "") == "candidate" || e.value("event", "") == "gathered";
            })) {
                if ((*event)["event"] == "gathered") {
                    break;
                }
                to->request({{"cmd", "candidate"}, {"json", (*event)["json"]}});
            }
        }
        s->werift_a->wait_event("open", "bootstrap");
        s->werift_b->wait_event("open", "bootstrap");
        s->werift_b->request({{"cmd", "sink"}, {"label", "bootstrap"}, {"count", 1}});
        // Fresh associations start with a small congestion window: a few messages first.
        const std::vector<std::uint8_t> warm(kMessage, 1);
        for (int i = 0; i < 8; ++i) {
            auto read = start_on_webrtc_runtime(webrtc_stream_read(s->ours->answerer));
            (void)run_on_webrtc_runtime(webrtc_stream_send(s->ours->offerer, warm));
            (void)read.get();
            s->werift_a->request({{"cmd", "send"}, {"label", "bootstrap"}, {"size", kMessage}});
            s->werift_b->wait_event("sunk", "bootstrap");
        }
        return s;
    }();
    return *made;
}

void BM_OursToOurs(benchmark::State& state)
{
    auto& ours = *setting().ours;
    const std::vector<std::uint8_t> message(kMessage, 7);
    for (auto _ : state) {
        auto read = start_on_webrtc_runtime(webrtc_stream_read(ours.answerer));
        auto sent = run_on_webrtc_runtime(webrtc_stream_send(ours.offerer, message));
        auto got = *read.get();
        // A read can fail, end without a message because the channel ended, or give the wrong
        // length; each counts as a loss.
        if (!sent || !got || !*got || (*got)->size() != kMessage) {
            state.SkipWithError("a message was lost");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessage));
}
// The transfer runs on the runtime's threads, so the CPU time of this one would miss it.
// UseRealTime also adds the /real_time suffix that the ratios name.
BENCHMARK(BM_OursToOurs)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bytes as bare data-channel messages of 60001 bytes: no fragment header work, no
// reassembly, each message handed over as it was read.
boost::asio::awaitable<bool> raw_read(std::shared_ptr<DetachedChannel> channel, std::size_t messages)
{
    std::vector<std::uint8_t> buffer(DetachedChannel::kMaxMessage);
    for (std::size_t i = 0; i < messages; ++i) {
        auto got = co_await channel->read(buffer);
        // An empty message is how a channel's end shows, so it fails the run just as an error
        // does.
        if (!got || *got == 0) {
            co_return false;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    co_return true;
}

boost::asio::awaitable<bool> raw_write(std::shared_ptr<DetachedChannel> channel, std::size_t messages)
{
    // One byte over the payload, the size of a full fragment with its header.
    const std::vector<std::uint8_t> piece(kFragmentPayload + 1, 7);
    for (std::size_t i = 0; i < messages; ++i) {
        if (!co_await channel->write(piece)) {
            co_return false;
        }
    }
    co_return true;
}

void BM_RawSends(benchmark::State& state)
{
    auto& ours = *setting().ours;
    auto from = run_on_webrtc_runtime(detached_channel(ours.offerer));
    auto to = run_on_webrtc_runtime(detached_channel(ours.answerer));
    // Rounds up: 1048576 bytes are 17 payloads of 60000 and 28576 over, so 18 pieces. Both sides
    // must use the same count, since a bare message left behind would reach the next
    // webrtc_stream_read, where its first byte, 7, is no valid fragment header.
    const std::size_t pieces = (kMessage + kFragmentPayload - 1) / kFragmentPayload;
    for (auto _ : state) {
        auto read = start_on_webrtc_runtime(raw_read(*to, pieces));
        auto wrote = run_on_webrtc_runtime(raw_write(*from, pieces));
        if (!wrote || !*read.get()) {
            state.SkipWithError("a raw message was lost");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessage));
}
BENCHMARK(BM_RawSends)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WeriftToWerift(benchmark::State& state)
{
    auto& s = setting();
    for (auto _ : state) {
        // The request carries just the size, so the message itself does not travel with the
        // command. One sunk event ends each round, as the sink was set with a count of 1.
        s.werift_a->request({{"cmd", "send"}, {"label", "bootstrap"}, {"size", kMessage}});
        if (!s.werift_b->wait_event("sunk", "bootstrap")) {
            state.SkipWithError("werift lost a message");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessage));
}
BENCHMARK(BM_WeriftToWerift)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

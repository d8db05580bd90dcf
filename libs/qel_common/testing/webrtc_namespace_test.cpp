/*
 * Sets up WebRTC tests between our stack and a werift peer, with a coturn server shared by the
 * tests of a suite. SetUp points the "ice-servers" option at that server and installs a factory
 * that records each PeerConfig before making the real connection. our_answerer and our_offerer
 * then carry endpoints and candidates between the two sides until werift reports the "bootstrap"
 * channel open, and both_ways checks messages over the resulting stream. Steps of our own stack go
 * through run_on_webrtc_runtime, while werift is driven by requests and events.
 */
#include "webrtc_namespace_test.h"

#include "config/option_scopes.h"
#include "webrtc/gst_peer_connection.h"
#include "webrtc/seams.h"
#include "webrtc/setup.h"
#include "webrtc_run.h"
#include "webrtc_signalling.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace qel_common::testing {

namespace {

using nlohmann::json;

// A function-local static is built on first use, so it does not depend on the initialization order
// of other globals. SetUpTestSuite assigns it before coturn() is filled.
std::filesystem::path& coturn_dir()
{
    static std::filesystem::path dir;
    return dir;
}

std::unique_ptr<Coturn>& coturn()
{
    static std::unique_ptr<Coturn> server;
    return server;
}

} // namespace

// The sum wraps at 256: with seed 250, byte 10 is 260 - 256 = 4. Both sides can rebuild a message
// from its size and seed alone.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(seed + i);
    }
    return bytes;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first: 0xAB becomes "ab".
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

void WebrtcNamespaceTest::SetUpTestSuite()
{
    // Each test has a HOME of its own: one registry file spares every process a plugin scan.
    const char* binary = std::getenv("VARNO_BINARY_DIR");
    // The 1 replaces a value already in the environment, and processes started later inherit the
    // setting.
    setenv("GST_REGISTRY", (std::string(binary ? binary : "/tmp") + "/gst-registry.bin").c_str(), 1);
    // The pid keeps test processes that run at the same time out of each other's folder. The
    // folder must exist before Coturn starts, because its log file is opened there.
    coturn_dir() = std::filesystem::temp_directory_path() / ("varno-coturn-" + std::to_string(getpid()));
    std::filesystem::create_directories(coturn_dir());
    coturn() = std::make_unique<Coturn>(coturn_dir());
}

void WebrtcNamespaceTest::TearDownTestSuite()
{
    // The server is stopped before its folder goes, as its log and pid file lie in it.
    coturn().reset();
    std::filesystem::remove_all(coturn_dir());
}

void WebrtcNamespaceTest::SetUp()
{
    // The base fixture comes first, then the checks. A failed ASSERT leaves SetUp early, so
    // neither the option nor the factory is set.
    IsolatedTest::SetUp();
    const auto missing = missing_webrtc_peers();
    ASSERT_TRUE(missing.empty()) << missing;
    ASSERT_TRUE(coturn()->ready()) << coturn()->log();
    config::set_option("ice-servers", Coturn::ice_servers());
    // The lambda holds its own shared_ptr to the record, so a late call does not depend on the
    // fixture being alive. The config is copied into the record before it is moved on, and the
    // lock is released before the connection is made.
    webrtc::seams::set_peer_connection_factory([recorded = recorded_](webrtc::PeerConfig config) {
        {
            std::lock_guard lock(recorded->mutex);
            recorded->configs.push_back(config);
        }
        return webrtc::make_gst_peer_connection(std::move(config));
    });
}

void WebrtcNamespaceTest::TearDown()
{
    // googletest calls TearDown even after a fatal failure in SetUp, so the recording factory does
    // not carry over into the next test.
    webrtc::seams::set_peer_connection_factory(nullptr);
    IsolatedTest::TearDown();
}

// Returns a copy taken under the lock, so a test can inspect it while the factory adds more.
std::vector<webrtc::PeerConfig> WebrtcNamespaceTest::configs() const
{
    std::lock_guard lock(recorded_->mutex);
    return recorded_->configs;
}

json WebrtcNamespaceTest::bootstrap_only()
{
    return json::array({{{"label", "bootstrap"}}});
}

void WebrtcNamespaceTest::exchange_candidates(const webrtc::WebRtcStream& ours, WeriftPeer& werift)
{
    // werift's first: it checks a pair as soon as it has our candidate and gives it up for good
    // after 1.55 s unanswered, while our relay lets its checks through only once we have its
    // candidate (the TURN permission), and our gathering alone can take longer than that.
    while (auto event = werift.wait_event([](const json& e) {
        return e.value("event", "") == "candidate" || e.value("event", "") == "gathered";
    })) {
        if ((*event)["event"] == "gathered") {
            break;
        }
        ASSERT_TRUE(run_on_webrtc_runtime(add_remote_candidate(ours, (*event)["json"].get<std::string>())));
    }
    while (auto candidate = run_on_webrtc_runtime(next_local_candidate(ours))) {
        // The text is kept as our stack produced it; only the copy sent to werift loses "sdpMid".
        our_candidates.push_back(*candidate);
        // Our text names no media section ("sdpMid" ""); werift then goes by the line index.
        auto forwarded = json::parse(*candidate);
        forwarded.erase("sdpMid");
        auto reply = werift.request({{"cmd", "candidate"}, {"json", forwarded.dump()}});
        EXPECT_FALSE(reply.contains("error")) << reply;
    }
}

json WebrtcNamespaceTest::werift_offer(WeriftPeer& werift, bool relay, const json& channels)
{
    return werift.request({{"cmd", "offer"}, {"relay", relay}, {"ice", Coturn::werift_ice()}, {"channels", channels}});
}

stream::MessageStream WebrtcNamespaceTest::our_answerer(WeriftPeer& werift, const json& channels)
{
    auto offer = werift_offer(werift, false, channels);
    auto opened = run_on_webrtc_runtime(webrtc::open_webrtc_stream(offer["endpoint"].get<std::string>(), 5000, false));
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().text);
    // This refers into *opened, so the stream is moved out only at the very end, after the
    // candidates have been exchanged. The checks are EXPECT because ASSERT needs a function
    // returning void.
    const auto& record = webrtc_record(*opened);
    auto reply = werift.request({{"cmd", "remote_answer"}, {"endpoint", *record.endpoint}});
    EXPECT_FALSE(reply.contains("error")) << reply;
    exchange_candidates(record, werift);
    EXPECT_TRUE(werift.wait_event("open", "bootstrap"));
    return std::move(*opened);
}

stream::MessageStream WebrtcNamespaceTest::our_offerer(WeriftPeer& werift, bool relay)
{
    auto made = run_on_webrtc_runtime(webrtc::webrtc_stream_setup("", 5000, relay));
    EXPECT_TRUE(made) << (made ? "" : made.error().text);
    stream::WebRtcStream kind;
    kind.send_timeout_ms = 5000;
    // *made is still needed after this for the remote answer and the candidates.
    kind.channel = std::make_unique<webrtc::DataChannelStream>(*made);
    stream::MessageStream ours(std::move(kind));
    // Our endpoint goes to werift first, since its reply carries the answer that set_remote_answer
    // needs before candidates are exchanged.
    auto answer = werift.request(
        {{"cmd", "answer"}, {"relay", relay}, {"ice", Coturn::werift_ice()}, {"endpoint", *made->endpoint}});
    EXPECT_TRUE(answer.contains("endpoint")) << answer;
    EXPECT_TRUE(run_on_webrtc_runtime(set_remote_answer(*made, answer["endpoint"].get<std::string>())));
    exchange_candidates(*made, werift);
    EXPECT_TRUE(werift.wait_event("open", "bootstrap"));
    return ours;
}

Result<void> WebrtcNamespaceTest::send(stream::MessageStream& ours, std::span<const std::uint8_t> bytes)
{
    auto& kind = std::get<stream::WebRtcStream>(ours.kind);
    return run_on_webrtc_runtime(kind.channel->send(bytes, kind.send_timeout_ms));
}

tcp::FrameItem WebrtcNamespaceTest::receive(stream::MessageStream& ours)
{
    return run_on_webrtc_runtime(stream::message_stream_receive_timed(ours, 20000));
}

void WebrtcNamespaceTest::both_ways(stream::MessageStream& ours, WeriftPeer& werift,
                                    const std::vector<std::size_t>& sizes)
{
    // Each direction takes a fresh seed, so a message left over from an earlier step does not pass
    // for the current one: the first size uses 1 out and 2 back, the second 3 and 4.
    std::uint8_t seed = 1;
    for (std::size_t size : sizes) {
        const auto bytes = pattern(size, seed++);
        ASSERT_TRUE(send(ours, bytes)) << size;
        auto heard = werift.wait_event("message", "bootstrap");
        ASSERT_TRUE(heard) << size;
        EXPECT_EQ((*heard)["size"], size);
        EXPECT_EQ((*heard)["sha256"], sha256_hex(bytes)) << size;

        auto sent = werift.request({{"cmd", "send"}, {"label", "bootstrap"}, {"size", size}, {"seed", seed}});
        ASSERT_FALSE(sent.contains("error")) << sent;
        auto got = receive(ours);
        // The outer result tells an error from success, and the inner value is empty when there
        // was no message.
        ASSERT_TRUE(got && *got) << size << (got ? "" : got.error().text);
        EXPECT_EQ(std::vector<std::uint8_t>((*got)->span().begin(), (*got)->span().end()), pattern(size, seed++))
            << size;
    }
}

} // namespace qel_common::testing

/*
 * Runs the session code, from set-up and cache to sending, reading and closing, over scripted peer
 * connections in place of the real WebRTC stack. A test drives our side through
 * webrtc_stream_setup or open_webrtc_stream and plays the far side with fakes: it passes offers
 * and answers across, then changes states, delays writes or delivers raw fragments. Sessions work
 * on the WebRTC runtime while the test stands on its own thread, so the effects of background
 * tasks are waited for with eventually. The peer cache and the handle count in the handoff are
 * shared between streams, and several tests read them directly.
 */
#include "config/option_scopes.h"
#include "fake_peer_connection.h"
#include "isolated_test.h"
#include "process_state.h"
#include "socket_client/connect_with_proxy.h"
#include "untouchable_memory.h"
#include "webrtc/io_runtime.h"
#include "webrtc/seams.h"
#include "webrtc/setup.h"
#include "webrtc_run.h"
#include "webrtc_signalling.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <chrono>
#include <future>
#include <thread>

namespace qel_common::webrtc {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using testing::FakeChannelOptions;
using testing::FakeDataChannel;
using testing::FakePeerConnection;

// Returns a future at once, so that a test can have two operations in flight; run below waits for
// the result.
template <class T>
auto start(asio::awaitable<T> op)
{
    return testing::start_on_webrtc_runtime(std::move(op));
}

template <class T>
T run(asio::awaitable<T> op)
{
    return testing::run_on_webrtc_runtime(std::move(op));
}

using testing::run_here;

// Polls every 5 ms for 500 rounds, about 2.5 s at most, and asks once more at the end, so the
// condition must bear being evaluated many times.
template <class F>
bool eventually(F condition)
{
    for (int i = 0; i < 500 && !condition(); ++i) {
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

std::vector<std::uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// One data channel message as the wire carries it: the header byte, then the payload, so
// fragment(kFragEnd, "x") is two bytes.
std::vector<std::uint8_t> fragment(std::uint8_t header, std::string_view payload)
{
    auto out = bytes(payload);
    out.insert(out.begin(), header);
    return out;
}

std::string endpoint_json(const WebRtcStream& stream)
{
    return *decode_webrtc_endpoint(*stream.endpoint);
}

// The cache is touched under the session lock only, as the runtime's own tasks do.
asio::awaitable<bool> put_in_cache(std::string key, WebRtcStream stream)
{
    // The guard lives until the coroutine ends, so the insert happens under the lock; an entry
    // already under the key is replaced.
    auto guard = co_await webrtc_session_lock().lock();
    webrtc_peer_cache().insert_or_assign(std::move(key), std::move(stream));
    co_return true;
}

// Fixture that plays the far peer. Connections made by webrtc_stream_setup appear in stack.made(),
// while far peers taken from stack.make() do not, so the size checks count our own connections.
class WebrtcFake : public testing::IsolatedTest
{
protected:
    // The offer is the endpoint text that webrtc_stream_setup takes; bootstrap stays null if the
    // peer was made without that channel.
    struct Remote
    {
        std::shared_ptr<FakePeerConnection> peer;
        std::shared_ptr<FakeDataChannel> bootstrap;
        std::string offer;
    };

    // A far peer that offers, the way the other end of a session would.
    Remote remote_offerer(bool with_bootstrap = true)
    {
        Remote remote{stack.make(), nullptr, {}};
        if (with_bootstrap) {
            remote.bootstrap = remote.peer->create_channel("bootstrap");
        }
        auto offer = run(remote.peer->create_offer());
        EXPECT_TRUE(run(remote.peer->set_local_description(*offer)));
        remote.offer = *encode_webrtc_endpoint(*offer, false);
        return remote;
    }

    // Carries our answer to the far peer, which is what lets the channel open. A failed
    // ASSERT_TRUE returns from this helper, not from the calling test.
    void answer_reaches(Remote& remote, const WebRtcStream& ours)
    {
        auto answer = parse_session_description(endpoint_json(ours));
        ASSERT_TRUE(run(remote.peer->set_remote_description(*answer)));
    }

    // Our offerer answered by a far peer; returns the far peer.
    std::shared_ptr<FakePeerConnection> answer_offer(const WebRtcStream& ours)
    {
        auto remote = stack.make();
        auto offer = parse_session_description(endpoint_json(ours));
        EXPECT_TRUE(run(remote->set_remote_description(*offer)));
        auto answer = run(remote->create_answer());
        EXPECT_TRUE(run(remote->set_local_description(*answer)));
        EXPECT_TRUE(run(testing::set_remote_answer(ours, *encode_webrtc_endpoint(*answer, false))));
        return remote;
    }

    // Our answerer, open, with the far peer's channel end.
    std::pair<WebRtcStream, Remote> open_answerer(std::uint64_t timeout_ms = 0)
    {
        // The order is fixed: the offer, our set-up, our answer back to the far peer, and then the
        // wait, which could not end earlier. timeout_ms stays with the stream and later bounds
        // each phase of a send.
        auto remote = remote_offerer();
        auto ours = run(webrtc_stream_setup(remote.offer, timeout_ms, false));
        EXPECT_TRUE(ours);
        answer_reaches(remote, *ours);
        EXPECT_TRUE(run(wait_session_open(*ours)));
        return {*ours, remote};
    }

    // Takes the slot's mutex because the session may fill the slot from the runtime meanwhile.
    // Gives null while no channel is there.
    static std::shared_ptr<FakeDataChannel> our_channel(const WebRtcStream& stream)
    {
        std::lock_guard lock(stream.data_channel->mutex);
        return std::dynamic_pointer_cast<FakeDataChannel>(stream.data_channel->channel);
    }

    static std::shared_ptr<FakePeerConnection> fake_of(const WebRtcStream& stream)
    {
        return std::dynamic_pointer_cast<FakePeerConnection>(stream.peer_connection);
    }

    testing::FakeWebRtcStack stack;
};

// An offerer's key is its own certificate fingerprint, while an answerer's is the far peer's, so
// both ends of a session have the same key; the offer: and answer: prefixes keep their cache
// entries apart.
TEST_F(WebrtcFake, EmptyAndPrefixEndpointsMakeAnOffererWithBootstrap)
{
    for (const std::string endpoint : {"", "webrtc://"}) {
        auto ours = run(webrtc_stream_setup(endpoint, 0, false));
        ASSERT_TRUE(ours) << ours.error().text;
        EXPECT_EQ(our_channel(*ours)->label(), "bootstrap");
        auto description = parse_session_description(endpoint_json(*ours));
        EXPECT_EQ(description->type, SdpType::Offer);
        EXPECT_TRUE(endpoint_json(*ours).starts_with(R"({"ice_policy":"all",)"));
        EXPECT_EQ(description->sdp.find("a=candidate:"), std::string::npos);
        EXPECT_EQ(ours->key, fake_of(*ours)->config().certificate.fingerprint);
        EXPECT_EQ(webrtc_peer_cache().count("offer:" + ours->key), 1u);
        EXPECT_EQ(ours->handoff->handles, 1u);
    }
    // The bare prefix is nine bytes and the empty endpoint is none, so just one of the two set-ups
    // logs this line.
    EXPECT_EQ(logs.count("New webrtc stream (remote endpoint: 9 bytes)"), 1u);
    auto relay = run(webrtc_stream_setup("", 0, true));
    ASSERT_TRUE(relay);
    // With relay_only no ice_policy is written, so sdp comes first.
    EXPECT_TRUE(endpoint_json(*relay).starts_with(R"({"sdp":)"));
    EXPECT_TRUE(fake_of(*relay)->config().relay_only);
    // Every connection gets its own certificate, so sessions never share a key.
    EXPECT_NE(stack.made()[0]->config().certificate.fingerprint, stack.made()[1]->config().certificate.fingerprint);
}

TEST_F(WebrtcFake, AnswererTakesTheRemoteReliableChannelAndCarriesMessages)
{
    auto [ours, remote] = open_answerer();
    EXPECT_EQ(ours.key, remote.peer->config().certificate.fingerprint);
    EXPECT_EQ(parse_session_description(endpoint_json(ours))->type, SdpType::Answer);
    EXPECT_EQ(logs.count("Remote data channel bootstrap ready"), 1u);
    ASSERT_TRUE(run(webrtc_stream_send(ours, bytes("hello"))));
    auto far = remote.bootstrap;
    ASSERT_TRUE(eventually([&] { return far->writes() == 0 && our_channel(ours)->writes() == 1; }));
    // The far end answers with fragments of its own.
    auto far_detached = far->detach();
    ASSERT_TRUE(far_detached);
    // FRAG_MORE holds "wor" back until FRAG_END brings "ld", and one read returns both as "world".
    ASSERT_TRUE(run((*far_detached)->write(fragment(kFragMore, "wor"))));
    ASSERT_TRUE(run((*far_detached)->write(fragment(kFragEnd, "ld"))));
    auto read = run(webrtc_stream_read(ours));
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(std::string((*read)->span().begin(), (*read)->span().end()), "world");
}

TEST_F(WebrtcFake, OffererConnectsOnceTheAnswerIsSet)
{
    auto ours = run(webrtc_stream_setup("", 0, false));
    ASSERT_TRUE(ours);
    auto remote = answer_offer(*ours);
    ASSERT_TRUE(run(wait_session_open(*ours)));
    EXPECT_EQ(logs.count("Local data channel bootstrap open."), 1u);
    ASSERT_TRUE(run(webrtc_stream_send(*ours, bytes("x"))));
    // A message that fits in one fragment goes out as a lone FRAG_END with its payload.
    EXPECT_EQ(our_channel(*ours)->written(), std::vector<std::vector<std::uint8_t>>{fragment(kFragEnd, "x")});
}

TEST_F(WebrtcFake, TheCacheHandsARepeatedOfferTheSameStream)
{
    auto remote = remote_offerer();
    auto first = run(webrtc_stream_setup(remote.offer, 0, false));
    ASSERT_TRUE(first);
    auto second = run(webrtc_stream_setup(remote.offer, 0, false));
    ASSERT_TRUE(second);
    EXPECT_EQ(logs.count("Start webrtc with cached peer"), 1u);
    EXPECT_EQ(second->peer_connection, first->peer_connection);
    EXPECT_EQ(*second->endpoint, *first->endpoint);
    // The hit adds a handle to the shared handoff instead of making a connection, so one caller
    // dropping its stream does not close it for the other.
    EXPECT_EQ(first->handoff->handles, 2u);
    EXPECT_EQ(stack.made().size(), 1u);

    // A stream with another relay_only setting cannot be shared, so a new connection is made and
    // takes over the cache entry under the same key.
    auto other_flag = run(webrtc_stream_setup(remote.offer, 0, true));
    ASSERT_TRUE(other_flag);
    EXPECT_EQ(logs.count("Ignoring cached webrtc peer (relay_only false, wanted true)"), 1u);
    EXPECT_NE(other_flag->peer_connection, first->peer_connection);
    EXPECT_EQ(webrtc_peer_cache().at("answer:" + first->key).peer_connection, other_flag->peer_connection);

    // Abandoned and closed entries are passed over even with equal flags.
    other_flag->handoff->abandoned = true;
    auto after_abandoned = run(webrtc_stream_setup(remote.offer, 0, true));
    ASSERT_TRUE(after_abandoned);
    // A closed session takes its key out of the cache by itself. The test waits for that and puts
    // the stream back, as otherwise the set-up would find nothing and the check for closed entries
    // would not run.
    fake_of(*after_abandoned)->emit_state(PeerState::Closed);
    // Once the session's own removal has run, the closed stream goes back in to be found.
    ASSERT_TRUE(eventually([&] { return logs.count("WebRTC session removed key: answer:" + first->key) == 1; }));
    ASSERT_TRUE(run(put_in_cache("answer:" + first->key, *after_abandoned)));
    ASSERT_TRUE(run(webrtc_stream_setup(remote.offer, 0, true)));
    // Two, one for the abandoned and one for the closed entry; the hit count stays at one from the
    // second set-up.
    EXPECT_EQ(logs.count("Ignoring cached webrtc peer (relay_only true, wanted true)"), 2u);
    EXPECT_EQ(logs.count("Start webrtc with cached peer"), 1u);
}

TEST_F(WebrtcFake, TwoSetUpsForOneKeyReturnOneStreamAndCloseTheOther)
{
    auto remote = remote_offerer();
    // The delay keeps both set-ups negotiating at once, so neither finds the other in the cache
    // and two connections are made. The one that reaches the cache second gives up its own and
    // takes the stored stream.
    stack.set_negotiation_delay(50ms);
    auto a = start(webrtc_stream_setup(remote.offer, 0, false));
    auto b = start(webrtc_stream_setup(remote.offer, 0, false));
    auto first = *a.get();
    auto second = *b.get();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->peer_connection, second->peer_connection);
    EXPECT_EQ(first->handoff->handles, 2u);
    ASSERT_EQ(stack.made().size(), 2u);
    ASSERT_TRUE(eventually([&] { return stack.made()[0]->closes() + stack.made()[1]->closes() == 1; }));
    EXPECT_EQ(fake_of(*first)->closes(), 0);
}

TEST_F(WebrtcFake, DroppingTheLastStreamObjectClosesItsConnection)
{
    auto remote = remote_offerer();
    auto first = run(open_webrtc_stream(remote.offer, 0, false));
    ASSERT_TRUE(first) << first.error().text;
    // Held in an optional so that reset() picks the moment of destruction; record keeps the
    // session's parts reachable afterwards.
    std::optional<stream::MessageStream> opened(std::move(*first));
    const auto record = testing::webrtc_record(*opened);
    EXPECT_TRUE(record.handoff->claimed);
    EXPECT_EQ(record.handoff->handles, 1u);
    // A cache hit while the first caller holds its stream shares it.
    auto second = run(open_webrtc_stream(remote.offer, 0, false));
    ASSERT_TRUE(second);
    std::optional<stream::MessageStream> shared(std::move(*second));
    EXPECT_EQ(testing::webrtc_record(*shared).peer_connection, record.peer_connection);
    EXPECT_EQ(record.handoff->handles, 2u);
    shared.reset();
    EXPECT_EQ(record.handoff->handles, 1u);
    // Nothing signals that a close did not happen, so an unwanted one gets 20 ms to show.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(fake_of(record)->closes(), 0);
    opened.reset();
    ASSERT_TRUE(eventually([&] { return fake_of(record)->closes() == 1; }));
    EXPECT_TRUE(record.handoff->abandoned);
    EXPECT_EQ(webrtc_peer_cache().count("answer:" + record.key), 0u);
}

TEST_F(WebrtcFake, TheProcessStateResetWaitsForARunningClose)
{
    auto [ours, remote] = open_answerer();
    // The close's removal of its cache keys waits behind the session lock held here.
    auto held = run(webrtc_session_lock().lock());
    // The close gets as far as closing the peer and then stops at the lock, so its task is still
    // running when the reset starts.
    spawn_peer_close(ours.peer_connection);
    ASSERT_TRUE(eventually([&] { return fake_of(ours)->closes() == 1; }));
    std::atomic<bool> reset_done{false};
    std::size_t removals_at_reset = 0;
    std::thread reset([&] {
        process_state::reset_all();
        // Read straight after reset_all returns: had the reset not waited, the removal would not
        // be logged yet.
        removals_at_reset = logs.count("WebRTC session removed key: answer:" + ours.key);
        reset_done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(reset_done);
    held.release();
    reset.join();
    EXPECT_EQ(removals_at_reset, 1u);
    EXPECT_TRUE(webrtc_peer_cache().empty());
}

TEST_F(WebrtcFake, StateChangesCloseOnlyOnFailedAndClosed)
{
    // Gathering is left open so that the end of the candidate queue seen below comes from the
    // close and not from gathering.
    stack.set_gathering_ends(false);
    auto [ours, remote] = open_answerer();
    // A disconnected peer may come back, so the session stays open and still sends; Failed and
    // Closed end it.
    fake_of(ours)->emit_state(PeerState::Disconnected);
    ASSERT_TRUE(eventually([&] { return logs.count("WebRTC session peer connection state: disconnected") == 1; }));
    EXPECT_EQ(ours.state.current().kind, WebRtcSessionState::Kind::Open);
    ASSERT_TRUE(run(webrtc_stream_send(ours, bytes("still up"))));

    fake_of(ours)->emit_state(PeerState::Failed);
    ASSERT_TRUE(eventually([&] { return logs.count("WebRTC session removed key: answer:" + ours.key) == 1; }));
    EXPECT_EQ(logs.count("WebRTC session closing due to failed"), 1u);
    EXPECT_EQ(logs.count("WebRTC session stream closed"), 1u);
    EXPECT_GE(our_channel(ours)->closes(), 1);
    auto sent = run(webrtc_stream_send(ours, bytes("late")));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text, "WebRTC connection closed: failed");
    // The candidate handler went quiet: the queue holds what came before and then ends.
    fake_of(ours)->emit_candidate(IceCandidate{"candidate:7 1 udp 1 198.51.100.1 7 typ host", "", 0});
    // Two candidates came from gathering. The one emitted after the close is not queued, so the
    // third wait gets the end.
    EXPECT_TRUE(run(testing::next_local_candidate(ours)));
    EXPECT_TRUE(run(testing::next_local_candidate(ours)));
    EXPECT_EQ(run(testing::next_local_candidate(ours)), std::nullopt);
}

TEST_F(WebrtcFake, CandidatesQueueAsJsonUntilGatheringEndsAndStopOnceClosed)
{
    auto ours = run(webrtc_stream_setup("", 0, false));
    ASSERT_TRUE(ours);
    EXPECT_EQ(
        run(testing::next_local_candidate(*ours)),
        R"({"candidate":"candidate:1 1 udp 2122260223 198.51.100.1 40000 typ host","sdpMid":"","sdpMLineIndex":0,"usernameFragment":null})");
    EXPECT_EQ(
        run(testing::next_local_candidate(*ours)),
        R"({"candidate":"candidate:2 1 udp 1686052607 198.51.100.1 40001 typ srflx raddr 198.51.100.1 rport 40000","sdpMid":"","sdpMLineIndex":0,"usernameFragment":null})");
    // The end of gathering ends the queue for good: asking again, even after another candidate,
    // still gives nothing.
    EXPECT_EQ(run(testing::next_local_candidate(*ours)), std::nullopt);
    // After gathering ended a candidate is not queued.
    fake_of(*ours)->emit_candidate(IceCandidate{"3 1 udp 1 198.51.100.1 1 typ host", "", 0});
    EXPECT_EQ(run(testing::next_local_candidate(*ours)), std::nullopt);

    // A closed session silences the handler while gathering still runs.
    auto second = run(webrtc_stream_setup("", 0, false));
    ASSERT_TRUE(second);
    ASSERT_TRUE(run(testing::next_local_candidate(*second)));
    // The JSON may leave out usernameFragment, and the candidate text reaches the connection
    // unchanged, prefix included.
    ASSERT_TRUE(run(testing::add_remote_candidate(
        *second, R"({"candidate":"candidate:9 1 udp 1 198.51.100.2 9 typ host","sdpMid":"0","sdpMLineIndex":0})")));
    EXPECT_EQ(fake_of(*second)->remote_candidates().at(0).candidate, "candidate:9 1 udp 1 198.51.100.2 9 typ host");
}

TEST_F(WebrtcFake, RejectedAndExtraRemoteChannelsAreClosedOnceOpen)
{
    auto remote = remote_offerer(false);
    // With no bootstrap channel the slot is still free, so these two are turned down for their
    // options and not for coming late.
    remote.peer->create_channel("unordered", FakeChannelOptions{false, std::nullopt, std::nullopt});
    remote.peer->create_channel("limited", FakeChannelOptions{true, std::nullopt, 3});
    auto ours = run(webrtc_stream_setup(remote.offer, 0, false));
    ASSERT_TRUE(ours);
    // Our ends of the remote's channels, by label.
    const auto ours_of = [&](const std::string& label) -> std::shared_ptr<FakeDataChannel> {
        for (auto& channel : fake_of(*ours)->channels()) {
            if (channel->label() == label) {
                return channel;
            }
        }
        return nullptr;
    };
    const auto closed_once = [&](const std::string& label) {
        auto channel = ours_of(label);
        return channel && channel->closes() == 1;
    };
    answer_reaches(remote, *ours);
    ASSERT_TRUE(eventually([&] { return closed_once("unordered") && closed_once("limited"); }));
    EXPECT_EQ(logs.count(log::Level::Warn, "Rejecting WebRTC data channel unordered: not ordered and fully reliable"),
              1u);
    EXPECT_EQ(logs.count(log::Level::Warn, "Rejecting WebRTC data channel limited: not ordered and fully reliable"),
              1u);
    // Rejecting channels does not fail the session; it goes on waiting for a usable one, whose
    // label need not be bootstrap.
    EXPECT_EQ(ours->state.current().kind, WebRtcSessionState::Kind::Connecting);

    remote.peer->create_channel("first");
    ASSERT_TRUE(run(wait_session_open(*ours)));
    // The slot is taken by now, so even a reliable channel is closed, and the one in use is
    // untouched.
    remote.peer->create_channel("second");
    ASSERT_TRUE(eventually([&] { return closed_once("second"); }));
    EXPECT_EQ(logs.count(log::Level::Warn, "Ignoring extra WebRTC data channel second"), 1u);
    EXPECT_EQ(ours_of("first")->closes(), 0);
    EXPECT_EQ(our_channel(*ours)->label(), "first");
}

TEST_F(WebrtcFake, SendTimesOutInEachOfItsThreePhases)
{
    // No answer: the channel never opens; the connection stays up.
    auto waiting = run(webrtc_stream_setup("", 30, false));
    ASSERT_TRUE(waiting);
    // First phase: the channel does not open within 30 ms. Nothing was written, so the connection
    // is left up.
    auto connect = run(webrtc_stream_send(*waiting, bytes("x")));
    ASSERT_FALSE(connect);
    EXPECT_EQ(connect.error(), make_error(ErrorKind::TimedOut, "WebRTC connect timeout"));
    EXPECT_EQ(fake_of(*waiting)->closes(), 0);

    auto [ours, remote] = open_answerer(30);
    // Second phase: the test holds the gate that lets one sender in at a time. This timeout also
    // leaves the session usable, as the next send gets past the gate.
    auto held = run(ours.send_gate->lock());
    auto gate = run(webrtc_stream_send(ours, bytes("x")));
    ASSERT_FALSE(gate);
    EXPECT_EQ(gate.error(), make_error(ErrorKind::TimedOut, "WebRTC send gate timeout"));
    held.release();

    // Third phase: one write takes ten times the limit. Part of the message may already be on its
    // way, so this timeout closes the connection.
    our_channel(ours)->set_write_delay(300ms);
    auto slow = run(webrtc_stream_send(ours, bytes("x")));
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), make_error(ErrorKind::TimedOut, "WebRTC send timeout"));
    ASSERT_TRUE(eventually([&] { return fake_of(ours)->closes() == 1; }));
}

TEST_F(WebrtcFake, APartialWriteClosesWhileHoldingTheGate)
{
    auto [ours, remote] = open_answerer();
    // 120000 bytes are two fragments, so the first goes out as FRAG_MORE and the second fails. The
    // far end is left with half a message, and a later send would be joined to it, so the
    // connection has to close.
    our_channel(ours)->fail_writes_after(1);
    our_channel(ours)->set_write_delay(0ms);
    auto failed = run(webrtc_stream_send(ours, std::vector<std::uint8_t>(120000, 7)));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "scripted write failure");
    // The next sender gets the gate only after the close; then it finds the connection closed.
    auto next = run(webrtc_stream_send(ours, bytes("x")));
    // Checked without waiting: the failed sender keeps the gate until the close is done, so the
    // next one cannot slip a message in before it.
    EXPECT_EQ(fake_of(ours)->closes(), 1);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().text, "WebRTC connection closed: closed");

    // A failure on the first fragment leaves the connection up.
    auto [other, other_remote] = open_answerer();
    // With no fragment sent, the far end holds no half message and the connection can stay.
    our_channel(other)->fail_writes_after(0);
    ASSERT_FALSE(run(webrtc_stream_send(other, bytes("x"))));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(fake_of(other)->closes(), 0);
}

TEST_F(WebrtcFake, MessagesAreCutInto60000ByteFragments)
{
    auto [ours, remote] = open_answerer();
    auto channel = our_channel(ours);
    for (std::size_t size : {0u, 60000u, 60001u, 120000u}) {
        ASSERT_TRUE(run(webrtc_stream_send(ours, std::vector<std::uint8_t>(size, 9))));
    }
    std::vector<std::pair<std::uint8_t, std::size_t>> cuts;
    for (const auto& message : channel->written()) {
        cuts.emplace_back(message.at(0), message.size());
    }
    // Header 0 is FRAG_END and 1 is FRAG_MORE, and each size includes the header. Zero bytes still
    // make a lone FRAG_END, an exact 60000 makes one full fragment with no empty one after it, and
    // 60001 is cut into a full FRAG_MORE and a FRAG_END with one byte.
    const std::vector<std::pair<std::uint8_t, std::size_t>> expected{{0, 1}, {0, 60001}, {1, 60001},
                                                                     {0, 2}, {1, 60001}, {0, 60001}};
    EXPECT_EQ(cuts, expected);
    // Whole messages arrive at the far end.
    auto far = remote.bootstrap->detach();
    ASSERT_TRUE(far);

    // 2^30 - 1 bytes are sent (a mapping of zero pages costs nothing to read); 2^30 are not.
    const std::size_t largest = kMaxMessage;
    void* zeros = mmap(nullptr, largest + 1, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    channel->keep_written(false);
    // The write count includes the six fragments above, so one more passes and the eighth in all
    // fails. That error proves the size was accepted, without sending all 17896 fragments.
    channel->fail_writes_after(static_cast<int>(channel->writes()) + 1);
    auto accepted = run(webrtc_stream_send(ours, std::span(static_cast<const std::uint8_t*>(zeros), largest)));
    munmap(zeros, largest + 1);
    ASSERT_FALSE(accepted);
    EXPECT_EQ(accepted.error().text, "scripted write failure");

    auto [fresh, fresh_remote] = open_answerer();
    testing::UntouchableMemory huge(kMaxMessage + 1);
    ASSERT_TRUE(huge.mapped());
    // Refused for its length before a fragment is written, so the connection stays open.
    auto refused = run(webrtc_stream_send(fresh, huge.span()));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), make_error(ErrorKind::InvalidInput, "Overflow"));
    EXPECT_EQ(our_channel(fresh)->writes(), 0u);
    EXPECT_EQ(fake_of(fresh)->closes(), 0);
}

TEST_F(WebrtcFake, BrokenFragmentStreamsEndWithTheirErrors)
{
    const struct
    {
        std::vector<std::uint8_t> message;
        std::optional<Error> error;
    } cases[] = {
        {{kFragMore}, make_error(ErrorKind::InvalidData, "FRAG_MORE fragment carries no payload")},
        {{2, 'x'}, make_error(ErrorKind::InvalidData, "fragment header 2 is neither FRAG_END nor FRAG_MORE")},
        {std::vector<std::uint8_t>(kReceiveSize + 1, 0),
         make_error(ErrorKind::Other, "data channel read error: message larger than 65536 bytes")},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto [ours, remote] = open_answerer();
        // Messages delivered here go straight into our end's receive side. "kept" is whole, "half"
        // stays in the reassembler, and the third message breaks the stream.
        auto far = our_channel(ours);
        far->deliver(fragment(kFragEnd, "kept"));
        far->deliver(fragment(kFragMore, "half"));
        far->deliver(c.message);
        auto first = run(webrtc_stream_read(ours));
        ASSERT_TRUE(first && *first);
        EXPECT_EQ((*first)->size(), 4u);
        auto broken = run(webrtc_stream_read(ours));
        if (c.error) {
            ASSERT_FALSE(broken);
            EXPECT_EQ(broken.error(), *c.error);
        } else {
            ASSERT_TRUE(broken);
            // An empty message is an end and not an error, so the read succeeds without a message,
            // even though a half one is dropped.
            EXPECT_FALSE(*broken);
            EXPECT_EQ(logs.count("WebRTC data channel ended (reset or empty message)"), 1u);
        }
        EXPECT_EQ(ours.read_buffers->reassembler.pending(), 0u);
        ASSERT_TRUE(eventually([&] { return fake_of(ours)->closes() == 1; }));
    }
    auto [ours, remote] = open_answerer();
    our_channel(ours)->deliver_error(make_error(ErrorKind::Other, "reset by peer"));
    auto failed = run(webrtc_stream_read(ours));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), make_error(ErrorKind::Other, "data channel read error: reset by peer"));
}

TEST_F(WebrtcFake, AReadCutByADeadlineLosesNothing)
{
    auto [ours, remote] = open_answerer();
    stream::WebRtcStream kind;
    kind.channel = std::make_unique<DataChannelStream>(ours);
    // The stream object gives up one handle when it goes, so it is counted here by hand; the
    // handle from set-up remains, and the drop does not close the connection.
    ours.handoff->handles.fetch_add(1);
    stream::MessageStream message_stream(std::move(kind));
    auto channel = our_channel(ours);
    channel->deliver(fragment(kFragMore, "first "));
    // The 30 ms run out with the first fragment already taken. Its six bytes stay in the
    // reassembler, where the next receive finds them.
    auto cut = run(stream::message_stream_receive_until(message_stream, runtime::deadline_after(30)));
    EXPECT_FALSE(cut);
    EXPECT_EQ(ours.read_buffers->reassembler.pending(), 6u);
    channel->deliver(fragment(kFragEnd, "second"));
    auto whole = run(stream::message_stream_receive(message_stream));
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ(std::string((*whole)->span().begin(), (*whole)->span().end()), "first second");
}

TEST(WebrtcFakeReassembly, TheCapIsCheckedBeforeAppending)
{
    EXPECT_EQ(kMaxMessage, 0x3FFFFFFFu);
    EXPECT_TRUE(check_message_size(kMaxMessage));
    EXPECT_EQ(check_message_size(kMaxMessage + 1).error(), make_error(ErrorKind::InvalidInput, "Overflow"));
    // The length given to take() includes the header byte, hence the one added; the payload bytes
    // are left as they are, since just the sizes matter.
    const auto feed = [](Reassembler& r, std::uint8_t header, std::size_t payload) {
        auto space = r.receive_space();
        space[0] = header;
        return r.take(payload + 1);
    };
    // With a cap of 10, 6 and 4 bytes just fit; 6 and 5 make 11 and are refused, and the 6 already
    // held are dropped. A single fragment of 11 is refused as well.
    Reassembler at_cap(10);
    ASSERT_TRUE(feed(at_cap, kFragMore, 6));
    auto whole = feed(at_cap, kFragEnd, 4);
    ASSERT_TRUE(whole && *whole);
    EXPECT_EQ((*whole)->size(), 10u);
    Reassembler over(10);
    ASSERT_TRUE(feed(over, kFragMore, 6));
    auto refused = feed(over, kFragEnd, 5);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              make_error(ErrorKind::InvalidData, "WebRTC reassembled message exceeded maximum frame size"));
    EXPECT_EQ(over.pending(), 0u);
    Reassembler single(10);
    EXPECT_FALSE(feed(single, kFragEnd, 11));
}

TEST_F(WebrtcFake, OpenWebrtcStreamReportsItsOwnFailures)
{
    seams::set_io_runtime_unavailable(true);
    auto unavailable = run_here(socket_client::connect_with_proxy_task("webrtc://", 1000));
    // Switched back before the first assertion, so a failure there cannot leave the runtime marked
    // unavailable.
    seams::set_io_runtime_unavailable(false);
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().text, "WebRTC I/O runtime unavailable");

    seams::set_setup_task(
        [](std::string, std::uint64_t, bool, std::shared_ptr<SetupHandoff>) -> asio::awaitable<Result<void>> {
            // The co_return below is not reached, but it makes the lambda a coroutine, so the
            // exception is thrown when the task is awaited and not when it is called.
            throw std::runtime_error("stack exploded");
            co_return Result<void>{};
        });
    auto failed = run_here(open_webrtc_stream("", 0, false));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "WebRTC setup task failed: stack exploded");

    // A task that reports success without putting a stream in the handoff is an error as well.
    seams::set_setup_task(
        [](std::string, std::uint64_t, bool, std::shared_ptr<SetupHandoff>) -> asio::awaitable<Result<void>> {
            co_return Result<void>{};
        });
    auto empty = run_here(open_webrtc_stream("", 0, false));
    seams::set_setup_task(nullptr);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().text, "WebRTC setup handoff was empty");

    auto bad = run_here(open_webrtc_stream("webrtc:x", 0, false));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), make_error(ErrorKind::InvalidInput, "Invalid WebRTC endpoint format"));
    auto audio = "v=0\r\nm=audio 9 x\r\na=fingerprint:sha-256 AU\r\n";
    auto no_key = run_here(open_webrtc_stream(*encode_webrtc_endpoint({SdpType::Offer, audio}, false), 0, false));
    ASSERT_FALSE(no_key);
    EXPECT_EQ(no_key.error().text, "SDP fingerprint attribute not found");
    // Both bad endpoints are refused before a connection is created, so there is none to close.
    EXPECT_TRUE(stack.made().empty());

    stack.fail_creation(make_error(ErrorKind::Other, "webrtcbin missing"));
    auto creation = run_here(open_webrtc_stream("", 0, false));
    ASSERT_FALSE(creation);
    EXPECT_EQ(creation.error().text, "webrtcbin missing");
}

TEST_F(WebrtcFake, AStackFailureClosesTheConnectionBeforeTheErrorReturns)
{
    // The offer has a fingerprint, so it passes the key check, and a connection exists by the time
    // the fake refuses the description.
    const std::string refused_offer = "v=0\r\nm=application 9 x\r\na=fingerprint:sha-256 NOPEER\r\n";
    auto refused = run(webrtc_stream_setup(*encode_webrtc_endpoint({SdpType::Offer, refused_offer}, false), 0, false));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "fake: the description names no live fake peer");
    ASSERT_EQ(stack.made().size(), 1u);
    // Read without waiting: the close has finished by the time the caller sees the error.
    EXPECT_EQ(stack.made()[0]->closes(), 1);
}

TEST_F(WebrtcFake, LongEndpointsDrawTheBudgetWarning)
{
    // Endpoint lengths move in steps of four (base64), so 1021 is the last length under the budget.
    auto probe = run(webrtc_stream_setup("", 0, false));
    ASSERT_TRUE(probe);
    const auto base = probe->endpoint->size();
    const auto json = endpoint_json(*probe).size();
    const std::string warning = "WebRTC endpoint is 1025 bytes, over the 1024 byte UDP budget; a peer reached over "
                                "UDP may never receive it";
    // The padding line adds its bytes plus 12 for "a=x-pad:" and the escaped CR LF.
    const std::size_t pad_for_1021 = (1021 - 9) / 4 * 3 - json - 12;
    // After the nine-byte prefix 1012 characters are left, which hold 1012 / 4 * 3 = 759 bytes of
    // JSON; taking off the unpadded JSON and the 12 gives the padding.
    stack.set_sdp_padding(pad_for_1021);
    auto under = run(webrtc_stream_setup("", 0, false));
    ASSERT_TRUE(under);
    EXPECT_EQ(under->endpoint->size(), 1021u) << base;
    EXPECT_EQ(logs.count(log::Level::Warn, warning), 0u);
    // Three more bytes fill one more Base64 group of four characters: 762 bytes make 1016, or 1025
    // with the prefix.
    stack.set_sdp_padding(pad_for_1021 + 3);
    auto over = run(webrtc_stream_setup("", 0, false));
    ASSERT_TRUE(over);
    EXPECT_EQ(over->endpoint->size(), 1025u);
    EXPECT_EQ(logs.count(log::Level::Warn, warning), 1u);
}

TEST_F(WebrtcFake, OnlyAnExactYTurnsCongestionControlOn)
{
    for (const auto& [value, on] : {std::pair{"Y", true}, {"y", false}, {"", false}, {"Yes", false}, {"N", false}}) {
        // Starts from the opposite value, so the test fails if set-up does not write the setting,
        // also for the values that turn it off.
        set_sctp_congestion_control(!on);
        config::set_option("allow-webrtc-congestion-control", value);
        ASSERT_TRUE(run(webrtc_stream_setup("", 0, false)));
        EXPECT_EQ(sctp_congestion_control(), on) << value;
    }
}

} // namespace
} // namespace qel_common::webrtc

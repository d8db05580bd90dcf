/*
 * Drives the stream functions over scripted TCP, a fake WebSocket and a fake WebRTC channel, on a
 * clock that moves only when a test advances it. The usual order is to spawn the coroutine, let it
 * settle into its wait, advance the clock or feed data, settle again and then look at the outcome.
 * Settling first matters, because a deadline is fixed when the coroutine runs, not when it is
 * created. Expected bytes come from the same codec, with a separate FrameCipher playing the server
 * on keyed streams.
 */
#include "stream/message_stream.h"

#include "rendezvous/envelope_codec.h"
#include "tcp/socket_byte_stream.h"

#include "fake_clock.h"
#include "fake_slots.h"
#include "isolated_test.h"
#include "runtime_driver.h"
#include "scripted_byte_stream.h"

#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <deque>

namespace qel_common::stream {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using bytes_codec::Bytes;
using bytes_codec::FrameCipher;
using rendezvous::RendezvousEnvelope;
using testing::FakeClock;
using testing::FakeWebRtc;
using testing::FakeWebSocket;
using testing::RuntimeDriver;
using testing::ScriptedByteStream;

using Plain = std::vector<std::uint8_t>;

// The stream and the server's cipher must share this key; its particular bytes do not matter.
std::array<std::uint8_t, 32> test_key()
{
    std::array<std::uint8_t, 32> key;
    key.fill(0x5E);
    return key;
}

Plain encoded(const RendezvousEnvelope& envelope)
{
    const auto bytes = rendezvous::rendezvous_message_write(envelope);
    return {bytes.begin(), bytes.end()};
}

// Adds the framing a TCP stream expects. WebSocket tests pass payloads bare, since there one
// message is one frame.
Plain framed(std::span<const std::uint8_t> payload)
{
    bytes_codec::WriteBuffer out;
    EXPECT_TRUE(bytes_codec::frame_encode(false, payload, out));
    return {out.pending().begin(), out.pending().end()};
}

// The key bytes are filler: next_rendezvous_message skips the envelope by its arm and does not
// look inside.
RendezvousEnvelope key_offer()
{
    return RendezvousEnvelope::with<rendezvous::kKeyExchangeKeysArm>(rendezvous::KeyExchangeKeys{{Bytes(96, 7)}, {}});
}

// Tests pass different ports so that they can tell which reply came out.
RendezvousEnvelope probe_reply(std::int32_t port)
{
    return RendezvousEnvelope::with<rendezvous::kNatProbeReplyArm>(rendezvous::NatProbeReply{port, {}, {}});
}

class StreamTest : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_clock(clock_);
    }
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    RuntimeDriver driver;
};

class NextRendezvousMessage : public StreamTest
{
protected:
    // Declaration order matters here: `script` and `stream` are both initialised from `made`. The
    // script stays reachable through its shared pointer after the transport has moved into the
    // stream.
    std::pair<std::unique_ptr<ScriptedByteStream>, std::shared_ptr<ScriptedByteStream::Script>> made =
        ScriptedByteStream::make();
    std::shared_ptr<ScriptedByteStream::Script> script = made.second;
    MessageStream stream{tcp::TcpStream(std::move(made.first))};

    void frame(const RendezvousEnvelope& envelope) { script->data(framed(encoded(envelope))); }
};

TEST_F(NextRendezvousMessage, SilenceGivesNothingAtEighteenSeconds)
{
    // The settle before the first advance starts the read and fixes its deadline at 18000 ms.
    // Stopping at 17999 and then adding 1 checks both sides of the limit.
    auto outcome = driver.spawn(next_rendezvous_message(stream));
    driver.settle();
    clock_->advance(17999ms);
    driver.settle();
    EXPECT_FALSE(outcome->done()) << "gave up before 18000 ms";
    clock_->advance(1ms);
    driver.settle();
    ASSERT_TRUE(outcome->done());
    EXPECT_FALSE(*outcome->value);
}

TEST_F(NextRendezvousMessage, GivenTimeOut)
{
    auto outcome = driver.spawn(next_rendezvous_message(stream, 500));
    driver.settle();
    // Exactly 500 ms is enough: the deadline counts as passed when the clock reaches it, and the
    // default of 18000 plays no part.
    clock_->advance(500ms);
    driver.settle();
    ASSERT_TRUE(outcome->done());
    EXPECT_FALSE(*outcome->value);
}

TEST_F(NextRendezvousMessage, KeyOfferThenReplyGivesTheReply)
{
    frame(key_offer());
    frame(probe_reply(21116));
    auto outcome = driver.spawn(next_rendezvous_message(stream));
    driver.settle();
    ASSERT_TRUE(outcome->done());
    ASSERT_TRUE(*outcome->value);
    EXPECT_EQ(**outcome->value, probe_reply(21116));
}

TEST_F(NextRendezvousMessage, TwoKeyOffersGiveNothingWithoutAThirdRead)
{
    frame(key_offer());
    frame(key_offer());
    frame(probe_reply(1));
    auto outcome = driver.spawn(next_rendezvous_message(stream));
    driver.settle();
    ASSERT_TRUE(outcome->done());
    EXPECT_FALSE(*outcome->value);
    // Reading the stream directly shows that the reply is still there, so the call stopped after
    // two frames.
    auto third = driver.spawn(message_stream_receive(stream));
    driver.settle();
    // Three layers are checked before the bytes are used: the coroutine finished, it gave no
    // error, and it is not the end.
    ASSERT_TRUE(third->done() && *third->value && **third->value);
    EXPECT_EQ(Plain((**third->value)->span().begin(), (**third->value)->span().end()), encoded(probe_reply(1)));
}

TEST_F(NextRendezvousMessage, InvalidEnvelopeGivesNothingAtOnce)
{
    // A valid reply waits behind the bad frame and the clock is never advanced. The call must stop
    // at the parse failure, neither skipping to the reply nor waiting for the time-out.
    script->data(framed(Plain{0x0c}));
    frame(probe_reply(2));
    auto outcome = driver.spawn(next_rendezvous_message(stream));
    driver.settle();
    ASSERT_TRUE(outcome->done()) << "must not wait";
    EXPECT_FALSE(*outcome->value);
}

// Unkeyed, zero bytes parse to an envelope with no arm, which is not a key offer and so is
// returned. Keyed, the same frame is too short to open and is dropped, and the sealed reply behind
// it is delivered.
TEST_F(NextRendezvousMessage, EmptyFrame)
{
    struct Case
    {
        const char* name;
        bool keyed;
    };
    for (const Case c : {Case{"unkeyed: an armless envelope", false}, Case{"keyed: dropped", true}}) {
        SCOPED_TRACE(c.name);
        // A stream per row, hiding the fixture's, so the key and counters of one row cannot reach
        // the next.
        auto [transport, script] = ScriptedByteStream::make();
        MessageStream stream{tcp::TcpStream(std::move(transport))};
        FrameCipher server(test_key());
        if (c.keyed) {
            install_stream_key(stream, test_key());
        }
        script->data(framed(Plain{}));
        const auto reply = encoded(probe_reply(3));
        // This is the server's first sealed frame. It opens only if the dropped empty frame did
        // not use up a receive number.
        const auto sealed = bytes_codec::frame_encrypt(server, reply);
        script->data(framed(c.keyed ? Plain(sealed.begin(), sealed.end()) : reply));
        auto outcome = driver.spawn(next_rendezvous_message(stream));
        driver.settle();
        ASSERT_TRUE(outcome->done() && *outcome->value);
        EXPECT_EQ(**outcome->value, c.keyed ? probe_reply(3) : RendezvousEnvelope{});
    }
}

// Uses a connected socket pair, so the test can write each frame at a chosen point on the clock.
TEST_F(StreamTest, EachRoundHasItsOwnDeadline)
{
    asio::local::stream_protocol::socket ours(driver.io);
    asio::local::stream_protocol::socket theirs(driver.io);
    asio::local::connect_pair(ours, theirs);
    MessageStream stream{tcp::TcpStream(tcp::make_unix_byte_stream(std::move(ours)))};
    auto outcome = driver.spawn(next_rendezvous_message(stream));
    driver.settle();
    clock_->advance(17000ms);
    asio::write(theirs, asio::buffer(framed(encoded(key_offer()))));
    driver.run_until([&] {
        return clock_->pending_waits() == 1 && stream.kind.index() == 0 &&
               std::get<tcp::TcpStream>(stream.kind).framed.read_buffer().empty();
    });
    // The second round starts at 17000 ms and runs to 35000; the reply comes at 17000 + 17999 =
    // 34999, just in time. With one deadline for both rounds it would be far too late.
    clock_->advance(17999ms);
    asio::write(theirs, asio::buffer(framed(encoded(probe_reply(9)))));
    driver.run_until([&] { return outcome->done(); });
    ASSERT_TRUE(*outcome->value);
    EXPECT_EQ(**outcome->value, probe_reply(9));
}

class MessageStreamSlots : public StreamTest
{
protected:
    // For operations that must finish without the clock moving. Tests that need time to pass spawn
    // the coroutine themselves.
    template <class T>
    T run(asio::awaitable<T> op)
    {
        auto outcome = driver.spawn(std::move(op));
        driver.settle();
        EXPECT_TRUE(outcome->done());
        return std::move(*outcome->value);
    }

    // Shared with the fake transport, so a test can script incoming messages and inspect sent ones
    // after the stream has taken the transport.
    std::shared_ptr<FakeWebSocket::State> ws = std::make_shared<FakeWebSocket::State>();
    MessageStream websocket{WebSocketStream{std::make_unique<FakeWebSocket>(ws), std::nullopt, 0, false, std::nullopt}};
    // A reference into the variant, so a key installed through `websocket` also applies to sends
    // made through it.
    WebSocketStream& ws_stream() { return std::get<WebSocketStream>(websocket.kind); }
};

TEST_F(MessageStreamSlots, WebSocketSendShapes)
{
    // Sent before the key is installed, so it goes out unsealed; the two sends after it are
    // sealed.
    ASSERT_TRUE(run(websocket_stream_send(ws_stream(), Plain{})));
    install_stream_key(websocket, test_key());
    ASSERT_TRUE(run(websocket_stream_send(ws_stream(), Plain{})));
    ASSERT_TRUE(run(message_stream_send(websocket, probe_reply(5))));
    ASSERT_EQ(ws->sent.size(), 3u);
    EXPECT_TRUE(ws->sent[0].empty()) << "a plain empty message is an empty binary message";
    EXPECT_EQ(ws->sent[1].size(), 16u) << "a keyed empty message is the authenticator alone";
    // The server opens sent[1] before sent[2] because the cipher counts frames and expects them in
    // order. sent[0] was never sealed and takes no number. The copies are needed since opening
    // rewrites the buffer.
    FrameCipher server(test_key());
    auto first = bytes_codec::SharedBytes::copy_of(ws->sent[1]);
    auto second = bytes_codec::SharedBytes::copy_of(ws->sent[2]);
    ASSERT_TRUE(frame_decrypt(server, first));
    ASSERT_TRUE(frame_decrypt(server, second));
    EXPECT_EQ(Plain(second.span().begin(), second.span().end()), encoded(probe_reply(5)));
}

TEST_F(MessageStreamSlots, WebSocketSendTimeOut)
{
    ws_stream().send_timeout_ms = 300;
    // The fake never completes the send, so only the deadline can end it. The recorded deadline
    // shows that the transport was told the same limit.
    ws->stall_sends = true;
    auto outcome = driver.spawn(websocket_stream_send(ws_stream(), Plain{1}));
    driver.settle();
    ASSERT_TRUE(ws->last_deadline);
    EXPECT_EQ(*ws->last_deadline, clock_->steady_now() + 300ms);
    clock_->advance(300ms);
    driver.settle();
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->value->error(), make_error(ErrorKind::TimedOut, "deadline has elapsed"));
}

TEST_F(MessageStreamSlots, WebSocketReadRules)
{
    using Kind = WebSocketMessage::Kind;
    // Sealed as the server's frame number `counter`.
    auto sealed = [](std::uint64_t counter, std::string_view text) {
        // A fresh cipher starts at frame 1, so counter - 1 numbers are burnt first: sealed(2, ...)
        // burns one and seals with the next.
        FrameCipher server(test_key());
        for (std::uint64_t i = 1; i < counter; ++i) {
            server.burn_send_counter();
        }
        return bytes_codec::frame_encrypt(server, Plain(text.begin(), text.end()));
    };
    auto forged = sealed(1, "forged");
    // One flipped bit is enough to make the frame fail to open.
    forged[0] ^= 1;
    struct Case
    {
        const char* name;
        bool keyed;
        std::vector<WebSocketMessage> incoming;
        std::vector<std::string> want;
    };
    // The first row reads the end twice from one End message, which shows that the end lasts.
    // Short binaries use no receive number, so sealed(1) still opens after two of them, while the
    // forged frame does use one, so the next good frame must be sealed(2). After a failure the
    // queued 'z' is never delivered.
    const std::vector<Case> cases = {
        {"plain binary and text",
         false,
         {{Kind::Binary, Bytes{'a'}, {}}, {Kind::Text, Bytes{'b'}, {}}, {Kind::End, {}, {}}},
         {"a", "b", "<end>", "<end>"}},
        {"keyed drops short binary and any text",
         true,
         {{Kind::Binary, Bytes{}, {}},
          {Kind::Binary, Bytes{1}, {}},
          {Kind::Text, Bytes{'t'}, {}},
          {Kind::Binary, sealed(1, "x"), {}},
          {Kind::End, {}, {}}},
         {"x", "<end>"}},
        {"keyed forged frame, then the next",
         true,
         {{Kind::Binary, forged, {}}, {Kind::Binary, sealed(2, "y"), {}}},
         {"<error:decryption error>", "y"}},
        {"a failure once, then the end",
         false,
         {{Kind::Failed, {}, {ErrorKind::Other, "boom"}}, {Kind::Binary, Bytes{'z'}, {}}},
         {"<error:WebSocket protocol error: boom>", "<end>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_shared<FakeWebSocket::State>();
        state->incoming = {c.incoming.begin(), c.incoming.end()};
        WebSocketStream stream{std::make_unique<FakeWebSocket>(state), std::nullopt, 0, false, std::nullopt};
        if (c.keyed) {
            stream.cipher.emplace(test_key());
        }
        // One read for each wanted entry. A dropped message has no entry, since the read passes
        // over it and returns the next item.
        for (const auto& want : c.want) {
            auto item = run(websocket_stream_read(stream));
            std::string got = !item ? "<error:" + item.error().text + ">"
                                    : (!*item ? "<end>" : std::string((*item)->span().begin(), (*item)->span().end()));
            EXPECT_EQ(got, want);
        }
    }
    // Only the failure row logs, and the read after the failure must not log it again.
    EXPECT_EQ(logs.count(log::Level::Error, "boom"), 1u);
}

TEST_F(MessageStreamSlots, InstallStreamKeyPerKind)
{
    auto [transport, script] = ScriptedByteStream::make();
    MessageStream tcp{tcp::TcpStream(std::move(transport))};
    auto rtc_state = std::make_shared<FakeWebRtc::State>();
    // The 700 is the send time-out in milliseconds; the fake records it beside each message, so
    // the test can check that it reaches the channel.
    MessageStream webrtc{WebRtcStream{std::make_unique<FakeWebRtc>(rtc_state), false, 700}};

    install_stream_key(tcp, test_key());
    ASSERT_TRUE(run(message_stream_send(tcp, probe_reply(1))));
    // Held across the second install on purpose: the key is replaced inside the same cipher
    // object, so the counter read through this reference is the new one.
    auto& cipher = *std::get<tcp::TcpStream>(tcp.kind).cipher;
    EXPECT_EQ(cipher.send_counter(), 1u);
    std::array<std::uint8_t, 32> other;
    other.fill(1);
    install_stream_key(tcp, other);
    EXPECT_EQ(cipher.send_counter(), 0u) << "a second key starts both counters again";

    install_stream_key(webrtc, test_key());
    const auto& rtc = std::get<WebRtcStream>(webrtc.kind);
    EXPECT_TRUE(rtc.secured);
    ASSERT_TRUE(run(message_stream_send(webrtc, probe_reply(2))));
    ASSERT_EQ(rtc_state->sent.size(), 1u);
    EXPECT_EQ(rtc_state->sent[0].first, encoded(probe_reply(2))) << "WebRtc frames never pass the cipher";
    EXPECT_EQ(rtc_state->sent[0].second, 700u);
    EXPECT_FALSE(webrtc.local_address());
    EXPECT_EQ(websocket.local_address()->port(), 4242);
}

} // namespace
} // namespace qel_common::stream

/*
 * These tests run the client's key exchange from the server's offer to the installed cipher.
 * KeyExchange does so over a loopback socket against a Node server process whose mode argument
 * picks its behaviour; KeyExchangeScripted swaps the socket for a scripted byte stream, so a test
 * can queue the server's bytes and inspect what the client wrote. In both, coroutines run on
 * `driver` and deadlines follow a FakeClock, so a timeout happens only when a test advances that
 * clock.
 */
#include "key_exchange/secure_tcp_handshake.h"

#include "rendezvous/envelope_codec.h"
#include "tcp/socket_byte_stream.h"

#include "fake_clock.h"
#include "fake_slots.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime_driver.h"
#include "scripted_byte_stream.h"

#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <sodium.h>

#include <sstream>

namespace qel_common::key_exchange {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using bytes_codec::Bytes;
using rendezvous::RendezvousEnvelope;
using stream::MessageStream;
using testing::FakeClock;
using testing::RuntimeDriver;
using testing::ScriptedByteStream;

using Plain = std::vector<std::uint8_t>;

// The failure texts, written out.
constexpr std::string_view kBadServerKey = "Handshake failed: invalid public key from rendezvous server";
// These repeat the header's wording as literals, so a change of a text there makes the tests fail.
constexpr std::string_view kBadMessage = "Handshake failed: invalid key exchange message";
constexpr std::string_view kBadSignature = "Signature mismatch in key exchange";
constexpr std::string_view kBadKeyLength = "Wrong their public length in key exchange";

// The libsodium length counts a closing NUL: 32 bytes need 45 characters of room, and dropping the
// last leaves the 44 of the text.
std::string base64(std::span<const std::uint8_t> bytes)
{
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// Puts the payload into an unencrypted wire frame, the form in which a Tcp stream reads the
// server's offer.
Plain framed(std::span<const std::uint8_t> payload)
{
    bytes_codec::WriteBuffer out;
    EXPECT_TRUE(bytes_codec::frame_encode(false, payload, out));
    return {out.pending().begin(), out.pending().end()};
}

// A rendezvous server's keys made with libsodium, for scripted streams.
struct ServerKeys
{
    ServerKeys()
    {
        crypto_sign_keypair(sign_public.data(), sign_secret.data());
        crypto_box_keypair(box_public.data(), box_secret.data());
    }
    // The key a client is given in advance is the signing key; the box key reaches it only inside
    // the offer.
    std::string key_text() const { return base64(sign_public); }
    // crypto_sign puts its 64-byte signature in front of the 32-byte box key, so the single entry
    // is 96 bytes long. That length is fixed, so the output length is not asked for.
    Plain offer_payload() const
    {
        Bytes signed_key(crypto_sign_BYTES + box_public.size());
        crypto_sign(signed_key.data(), nullptr, box_public.data(), box_public.size(), sign_secret.data());
        const auto bytes = rendezvous::rendezvous_message_write(
            RendezvousEnvelope::with<rendezvous::kKeyExchangeKeysArm>(rendezvous::KeyExchangeKeys{{signed_key}, {}}));
        return {bytes.begin(), bytes.end()};
    }
    // The signing pair vouches for the offer, and the box pair lets a test open the client's
    // answer as the server would.
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> sign_public;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sign_secret;
    std::array<std::uint8_t, crypto_box_PUBLICKEYBYTES> box_public;
    std::array<std::uint8_t, crypto_box_SECRETKEYBYTES> box_secret;
};

class KeyExchange : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // sodium_init gives 1 when the library is already initialised, so anything from 0 up is a
        // success.
        ASSERT_GE(sodium_init(), 0);
        set_clock(clock_);
    }

    // Starts the tweetnacl server in `mode` and connects a Tcp stream to it.
    MessageStream connect(const std::string& mode)
    {
        const auto script = testing::source_dir() / "libs/qel_common/testing/peers/rendezvous_server.js";
        // Held in the fixture and not in a local, so that the server process outlives this call
        // and serves the whole test.
        server_ = std::make_unique<testing::PeerProcess>(
            std::vector<std::string>{"/usr/bin/env", "node", script.string(), mode}, script.parent_path());
        EXPECT_TRUE(server_->started());
        // The server's first line holds its port and its base64 signing key, split by white space.
        // Waiting for it also keeps the client from connecting before the port is known.
        const auto line = server_->read_line();
        EXPECT_TRUE(line) << "the rendezvous server did not start: is node or npm tweetnacl missing "
                             "(scripts/install-deps)?";
        std::istringstream fields(line.value_or(""));
        unsigned short port = 0;
        fields >> port >> server_key_;
        // The socket belongs to the driver's io context, so its later asynchronous reads and
        // writes advance only while the driver runs.
        asio::ip::tcp::socket socket(driver.io);
        socket.connect({asio::ip::address_v4::loopback(), port});
        return MessageStream{tcp::TcpStream(tcp::make_tcp_byte_stream(std::move(socket)))};
    }

    // Runs one coroutine to its end and moves its result out. Nothing here advances the fake
    // clock, so an operation that can end only by its deadline must be spawned by the test itself,
    // as the timeout tests do.
    template <class T>
    T run(asio::awaitable<T> op)
    {
        auto outcome = driver.spawn(std::move(op));
        driver.run_until([&] { return outcome->done(); });
        return std::move(*outcome->value);
    }

    // The same object is installed as the global clock, so advancing it here moves the deadlines
    // of the code under test.
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    RuntimeDriver driver;
    std::unique_ptr<testing::PeerProcess> server_;
    std::string server_key_;
};

TEST_F(KeyExchange, SucceedsAndThenSealsBothWays)
{
    auto stream = connect("ok");
    ASSERT_TRUE(run(secure_tcp_handshake(stream, server_key_, false)));
    auto& tcp = std::get<tcp::TcpStream>(stream.kind);
    ASSERT_TRUE(tcp.cipher);
    // The body of 70000 bytes takes the frame past 65535 bytes, so long sealed frames are covered
    // too.
    rendezvous::TcpProxyRequest request{
        "POST", "/api/audit", {{"Content-Type", "application/json", {}}}, Bytes(70000, 'x'), {}};
    const auto sent = RendezvousEnvelope::with<rendezvous::kTcpProxyRequestArm>(request);
    // The second round shows that the counters go on from 1 to 2 on both sides; an exchange that
    // reused or skipped a counter would fail to open or miss the expected number.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(run(stream::message_stream_send(stream, sent)));
        auto echoed = run(stream::next_rendezvous_message(stream));
        ASSERT_TRUE(echoed) << "the server's sealed echo did not open";
        EXPECT_EQ(*echoed, sent);
        EXPECT_EQ(tcp.cipher->send_counter(), static_cast<std::uint64_t>(round));
        EXPECT_EQ(tcp.cipher->receive_counter(), static_cast<std::uint64_t>(round));
    }
}

TEST_F(KeyExchange, ServerFaults)
{
    struct Case
    {
        const char* mode;
        std::string_view error;
    };
    // The expected text tells which check catches the fault. The length error can come only after
    // the signature has verified, so "long-content" stands for signed content of the wrong size,
    // while "bad-signature" stops one step earlier.
    const Case cases[] = {
        {"bad-signature", kBadSignature},
        {"two-entries", kBadMessage},
        {"long-content", kBadKeyLength},
        {"other-arm", kBadMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto stream = connect(c.mode);
        auto result = run(secure_tcp_handshake(stream, server_key_, true));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.error);
        EXPECT_FALSE(std::get<tcp::TcpStream>(stream.kind).cipher) << "a failed exchange leaves the stream unkeyed";
    }
    // Each handshake above asked for the success line, so a count of 0 shows that failure
    // suppresses it.
    EXPECT_EQ(logs.count("Connection secured"), 0u);
}

TEST_F(KeyExchange, SilentServerTimesOutAtEighteenSeconds)
{
    auto stream = connect("silence");
    auto outcome = driver.spawn(secure_tcp_handshake(stream, server_key_, false));
    // With a real socket the handshake needs some turns before it waits on the clock. Advancing
    // earlier would move time before the deadline is set, and the 18000 ms would then count from
    // the wrong moment.
    driver.run_until([&] { return clock_->pending_waits() > 0; });
    // One millisecond short of the limit the exchange must still be waiting; the single
    // millisecond added below completes the 18000.
    clock_->advance(17999ms);
    driver.settle();
    EXPECT_FALSE(outcome->done());
    clock_->advance(1ms);
    driver.run_until([&] { return outcome->done(); });
    EXPECT_EQ(outcome->value->error(), make_error(ErrorKind::TimedOut, "deadline has elapsed"));
}

TEST_F(KeyExchange, SecondOfferIsNeverDeliveredAfterTheKeyIsInstalled)
{
    auto stream = connect("second-offer");
    ASSERT_TRUE(run(secure_tcp_handshake(stream, server_key_, false)));
    // Once the key is installed each incoming frame must open under it, so a further plain offer
    // ends in an error and never reaches the caller as a message.
    auto item = run(stream::message_stream_receive(stream));
    ASSERT_FALSE(item) << "a plain frame on a keyed stream was delivered";
    EXPECT_EQ(item.error().text, "decryption error");
}

// Members are initialised in the order they are declared, so `made` has to stay ahead of `script`
// and `stream`, which are both built from it. The script is shared, so it can still be filled and
// read after the byte stream has moved into `stream`.
class KeyExchangeScripted : public KeyExchange
{
protected:
    std::pair<std::unique_ptr<ScriptedByteStream>, std::shared_ptr<ScriptedByteStream::Script>> made =
        ScriptedByteStream::make();
    std::shared_ptr<ScriptedByteStream::Script> script = made.second;
    MessageStream stream{tcp::TcpStream(std::move(made.first))};
    ServerKeys keys;
};

TEST_F(KeyExchangeScripted, InvalidServerKeyTouchesNothing)
{
    const std::string good = keys.key_text();
    struct Case
    {
        const char* name;
        std::string key_text;
    };
    // Keys of 31, 32 and 33 bytes all encode to 44 characters, so the length of the text cannot
    // tell them apart and the decoded length must. Cutting to 43 characters removes the padding,
    // and the added "A" leaves a character over after a complete key.
    const Case cases[] = {
        {"43 characters", good.substr(0, 43)}, {"31 bytes", base64(Plain(31, 1))},
        {"33 bytes", base64(Plain(33, 1))},    {"empty", ""},
        {"not base64", std::string(44, '*')},  {"trailing text", good + "A"},
    };
    // A valid offer is waiting, so nothing but the key check can stop the exchange. One stream
    // serves all the cases because none of them may read from it.
    script->data(framed(keys.offer_payload()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run(secure_tcp_handshake(stream, c.key_text, true));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, kBadServerKey);
    }
    // No reads and no writes prove that the key is checked before any traffic.
    EXPECT_EQ(script->read_calls, 0u);
    EXPECT_TRUE(script->written.empty());
}

TEST_F(KeyExchangeScripted, UnusableFirstFrame)
{
    struct Case
    {
        const char* name;
        void (*script)(ScriptedByteStream::Script&);
    };
    // Four different causes must give the same error. Each lambda captures nothing, which lets it
    // convert to the plain function pointer in Case.
    const Case cases[] = {
        {"unparsable", [](auto& s) { s.data(framed(Plain{0x0c})); }},
        {"the stream ends", [](auto& s) { s.end(); }},
        {"a receive error",
         [](auto& s) {
             // The transport's own error kind and text are not passed on at this step; the caller
             // sees only the invalid message text.
             s.fail({ErrorKind::ConnectionReset, "Connection reset by peer"});
         }},
        {"an empty entry list",
         [](auto& s) {
             // This parses and has the right arm, but it holds no entry where exactly one is
             // required.
             const auto empty = rendezvous::rendezvous_message_write(
                 RendezvousEnvelope::with<rendezvous::kKeyExchangeKeysArm>(rendezvous::KeyExchangeKeys{}));
             s.data(framed(empty));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own stream, since an ended or failed one could not serve the next;
        // the new `script` hides the fixture's.
        auto [transport, script] = ScriptedByteStream::make();
        MessageStream fresh{tcp::TcpStream(std::move(transport))};
        c.script(*script);
        auto result = run(secure_tcp_handshake(fresh, keys.key_text(), false));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, kBadMessage);
        EXPECT_TRUE(script->written.empty());
    }
}

TEST_F(KeyExchangeScripted, StalledAnswerTimesOutAndLeavesTheStreamUnkeyed)
{
    // The offer is already queued, so the first step ends without any fake time passing, and the
    // 18000 ms measured below belong to the answer alone.
    script->data(framed(keys.offer_payload()));
    script->stall_write();
    auto outcome = driver.spawn(secure_tcp_handshake(stream, keys.key_text(), true));
    driver.settle();
    clock_->advance(17999ms);
    driver.settle();
    EXPECT_FALSE(outcome->done());
    clock_->advance(1ms);
    driver.settle();
    ASSERT_TRUE(outcome->done());
    EXPECT_EQ(outcome->value->error(), make_error(ErrorKind::TimedOut, "deadline has elapsed"));
    // The key is installed only after the answer has been sent, so a stalled send must leave no
    // cipher behind.
    EXPECT_FALSE(std::get<tcp::TcpStream>(stream.kind).cipher);
    EXPECT_EQ(logs.count("Connection secured"), 0u);
}

TEST_F(KeyExchangeScripted, SendErrorIsReturned)
{
    script->data(framed(keys.offer_payload()));
    script->fail_write({ErrorKind::BrokenPipe, "Broken pipe"});
    auto result = run(secure_tcp_handshake(stream, keys.key_text(), false));
    ASSERT_FALSE(result);
    // Unlike a receive error, a send error reaches the caller with its own kind and text.
    EXPECT_EQ(result.error(), make_error(ErrorKind::BrokenPipe, "Broken pipe"));
    EXPECT_FALSE(std::get<tcp::TcpStream>(stream.kind).cipher);
}

// The answer as the server sees it: two entries, the sealed one opening to the installed key.
TEST_F(KeyExchangeScripted, AnswerCarriesTheSessionKeySealedToTheServer)
{
    for (const bool log_success : {false, true}) {
        SCOPED_TRACE(log_success);
        // Clears the records of the round before, so the count below speaks for this round only.
        logs.clear();
        auto [transport, script] = ScriptedByteStream::make();
        MessageStream fresh{tcp::TcpStream(std::move(transport))};
        script->data(framed(keys.offer_payload()));
        ASSERT_TRUE(run(secure_tcp_handshake(fresh, keys.key_text(), log_success)));
        EXPECT_EQ(logs.count(log::Level::Info, "Connection secured"), log_success ? 1u : 0u);

        bytes_codec::ReadBuffer in;
        in.append(script->written);
        bytes_codec::FrameCodec codec;
        auto frame = bytes_codec::frame_decode(codec, in);
        // Two conditions: decoding gave no error, and the buffer held a whole frame.
        ASSERT_TRUE(frame && *frame);
        auto answer = rendezvous::rendezvous_message_parse((*frame)->span());
        ASSERT_TRUE(answer);
        const auto* entries = answer->get_if<rendezvous::kKeyExchangeKeysArm>();
        ASSERT_NE(entries, nullptr);
        ASSERT_EQ(entries->keys.size(), 2u);
        ASSERT_EQ(entries->keys[0].size(), 32u);
        // The 32-byte session key grows by the 16-byte authentication tag to 48.
        ASSERT_EQ(entries->keys[1].size(), 48u);
        std::array<std::uint8_t, 32> session;
        const std::array<std::uint8_t, crypto_box_NONCEBYTES> zero{};
        // Opens with the client's public key from the first entry and the server's secret key. A
        // result of 0 shows that the key was sealed to this server and not altered.
        ASSERT_EQ(crypto_box_open_easy(session.data(), entries->keys[1].data(), 48, zero.data(),
                                       entries->keys[0].data(), keys.box_secret.data()),
                  0);

        // The next frame the client sends is sealed under that key with counter 1: n + 16 bytes.
        ASSERT_TRUE(run(stream::message_stream_send(
            fresh, RendezvousEnvelope::with<rendezvous::kNatProbeRequestArm>(rendezvous::NatProbeRequest{}))));
        // `written` keeps everything sent so far, so the answer frame is skipped: its payload plus
        // the 2 header bytes a payload of this size takes.
        in.append(std::span(script->written).subspan(frame->value().size() + 2));
        auto sealed = bytes_codec::frame_decode(codec, in);
        ASSERT_TRUE(sealed && *sealed);
        EXPECT_EQ((*sealed)->size(), 3u + 16u);
        // A cipher made from the key the server opened must decrypt the client's frame, which
        // proves that the sealed key and the installed key are the same.
        bytes_codec::FrameCipher server(session);
        ASSERT_TRUE(bytes_codec::frame_decrypt(server, **sealed));
        EXPECT_FALSE(logs.mentions(base64(session)));
    }
}

TEST_F(KeyExchangeScripted, WebSocketSkipsTheExchange)
{
    auto state = std::make_shared<testing::FakeWebSocket::State>();
    MessageStream websocket{
        stream::WebSocketStream{std::make_unique<testing::FakeWebSocket>(state), std::nullopt, 0, false, std::nullopt}};
    // Even an empty or malformed key text succeeds, because the stream kind is looked at before
    // the key is decoded.
    for (const std::string& key : {std::string(), keys.key_text(), std::string("not a key")}) {
        ASSERT_TRUE(run(secure_tcp_handshake(websocket, key, true)));
    }
    EXPECT_TRUE(state->sent.empty());
    EXPECT_FALSE(std::get<stream::WebSocketStream>(websocket.kind).cipher);
}

TEST_F(KeyExchangeScripted, WebRtcIsMarkedSecuredWithoutACipher)
{
    auto state = std::make_shared<testing::FakeWebRtc::State>();
    // The offer goes in without a frame header, as this transport hands over whole messages; the
    // answer below is likewise parsed straight from the sent bytes.
    state->incoming.push_back(keys.offer_payload());
    MessageStream webrtc{stream::WebRtcStream{std::make_unique<testing::FakeWebRtc>(state), false, 0}};
    ASSERT_TRUE(run(secure_tcp_handshake(webrtc, keys.key_text(), false)));
    // The full exchange runs as on Tcp, but here installing the key shows as a flag on the stream.
    EXPECT_TRUE(std::get<stream::WebRtcStream>(webrtc.kind).secured);
    ASSERT_EQ(state->sent.size(), 1u);
    auto answer = rendezvous::rendezvous_message_parse(state->sent[0].first);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->arm_field(), rendezvous::kKeyExchangeKeysArm);
}

} // namespace
} // namespace qel_common::key_exchange

// The receiving half over real Unix sockets: frames in, messages, "no message" or the stream's
// end out; a wait abandoned mid-frame loses nothing; the size cap ends the connection.

#include "data.h"
#include "ipc_connection.h"
#include "ipc_decode.h"

#include "fake_clock.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime_driver.h"

#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace libtarnwick::ipc {
namespace {

namespace asio = boost::asio;
namespace peers = qel_common::testing;
using namespace std::chrono_literals;
using Socket = asio::local::stream_protocol::socket;

// A frame of the codec: the smallest header for the length, then the body.
std::string frame(std::string_view body)
{
    std::uint64_t length = body.size();
    // Each header byte adds eight bits, two of them in total being taken by the size: lengths up
    // to 63 fit one byte, up to 16383 two, up to 4194303 three.
    std::size_t header_bytes = length < (1u << 6) ? 1 : length < (1u << 14) ? 2 : length < (1u << 22) ? 3 : 4;
    // The low two bits hold the header size less one, the rest the length. A 12-byte body gives 12
    // * 4 + 0 = 0x30; a 100-byte body gives 100 * 4 + 1 = 0x191 in two bytes.
    const std::uint64_t header = (length << 2) | (header_bytes - 1);
    std::string out;
    for (std::size_t i = 0; i < header_bytes; ++i) {
        // Lowest byte first, so that the reader finds the header size in the first byte: 0x191
        // goes out as 0x91, 0x01.
        out += static_cast<char>((header >> (8 * i)) & 0xFF);
    }
    return out + std::string(body);
}

// Joins an IpcConnection to a raw peer socket, so tests decide exactly which bytes arrive and when
// the stream ends. Time comes from a fake clock that moves only when a test advances it.
class IpcDecode : public peers::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        qel_common::set_clock(fake);
        Socket ours(driver.io);
        asio::local::connect_pair(ours, peer);
        auto made = IpcConnection::from_socket(std::move(ours));
        ASSERT_TRUE(made.has_value());
        connection = std::move(*made);
    }

    // A blocking write on the same thread that later reads, so the bytes must fit the socket's
    // buffer.
    void send(std::string_view bytes) { asio::write(peer, asio::buffer(bytes.data(), bytes.size())); }

    // Drives one read to its end and hands back the raw result, for tests that expect an error. An
    // exception fails the test and becomes an "Other" error.
    IpcReceived receive()
    {
        auto outcome = driver.spawn(ipc_decode_message(*connection));
        driver.run_until([&] { return outcome->done(); });
        EXPECT_FALSE(outcome->exception);
        return outcome->value ? std::move(*outcome->value)
                              : qel_common::make_error(qel_common::ErrorKind::Other, "threw");
    }

    // The message of the next frame, or "no message" as nullopt; an error fails the test.
    std::optional<Data> message()
    {
        auto received = receive();
        EXPECT_TRUE(received.has_value()) << received.error().text;
        return received ? std::move(*received) : std::nullopt;
    }

    std::shared_ptr<peers::FakeClock> fake = std::make_shared<peers::FakeClock>();
    // Declared before the sockets that use its io, so it is destroyed after them.
    peers::RuntimeDriver driver;
    Socket peer{driver.io};
    std::unique_ptr<IpcConnection> connection;
};

TEST_F(IpcDecode, FailureTable)
{
    struct Row
    {
        const char* name;
        std::string body;
        // Empty when the frame must be refused without an error on the connection.
        std::optional<Data> want;
    };
    const Row rows[] = {
        {"not UTF-8", "{\"t\":\"\xFF\"}", std::nullopt},
        {"not JSON", "{\"t\":", std::nullopt},
        {"trailing characters", R"({"t":"Test"}x)", std::nullopt},
        {"a string", R"("Test")", std::nullopt},
        {"a number", "1", std::nullopt},
        {"null", "null", std::nullopt},
        {"no t", R"({"c":null})", std::nullopt},
        {"unknown kind", R"({"t":"Nothing"})", std::nullopt},
        {"t twice", R"({"t":"Test","t":"Test"})", std::nullopt},
        {"c twice", R"({"c":null,"c":null,"t":"Test"})", std::nullopt},
        {"wrong shape", R"({"c":"hi","t":"ChatMessage"})", std::nullopt},
        {"unit kind with null", R"({"c":null,"t":"Close"})", kind::Close{}},
        {"unit kind with a map", R"({"c":{},"t":"Close"})", std::nullopt},
        {"extra keys", R"({"x":1,"c":{"text":"hi"},"t":"ChatMessage","y":[]})", kind::ChatMessage{"hi"}},
        {"white space around", " {\"t\":\"Test\"}\n", kind::Test{}},
    };
    // All rows share one connection, so a refusal that left bytes behind would upset the next row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        send(frame(row.body));
        const auto got = message();
        EXPECT_EQ(got.has_value(), row.want.has_value());
        if (got && row.want) {
            EXPECT_TRUE(*got == *row.want);
        }
    }
    // The connection stayed usable through every refusal.
    send(frame(R"({"t":"Test"})"));
    EXPECT_TRUE(message().has_value());
    // decode_ipc_frame warns only about a member of the wrong type, and none of these refusals is
    // of that kind, not even "wrong shape".
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(IpcDecode, InvalidUtf8ThenValid)
{
    // 0xC0 0xAF is an overlong encoding, which UTF-8 forbids. Both frames leave in one write, so
    // the refusal must consume its own frame and no more.
    send(frame("\xC0\xAF") + frame(R"({"c":{"text":"hi"},"t":"ChatMessage"})"));
    EXPECT_FALSE(message().has_value());
    const auto next = message();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(*next == Data{kind::ChatMessage{"hi"}});
}

TEST_F(IpcDecode, CloseAtFrameBoundary)
{
    // The frame sent before the close is still delivered; the end shows up on the read after it.
    send(frame(R"({"t":"Test"})"));
    peer.close();
    EXPECT_TRUE(message().has_value());
    const auto end = receive();
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error().text, "reset by the peer");
}

TEST_F(IpcDecode, CloseInsideFrame)
{
    // The whole frame has 13 bytes, a header of one and a body of 12; the peer closes after the
    // header and five bytes of body.
    send(frame(R"({"t":"Test"})").substr(0, 6));
    peer.close();
    const auto end = receive();
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(end.error().text, "bytes remaining on stream");
}

TEST_F(IpcDecode, AbandonedWaitLosesNothing)
{
    // The body has 48 bytes and its header one, so the first 20 bytes leave 29 missing.
    const std::string whole = frame(R"({"c":{"text":"half and half"},"t":"ChatMessage"})");
    send(whole.substr(0, 20));
    auto waiting = driver.spawn(ipc_decode_message_until(*connection, qel_common::runtime::deadline_after(100)));
    // Lets the reader take in the first part before the clock moves, so that the deadline passes
    // in the middle of a frame.
    driver.settle();
    EXPECT_FALSE(waiting->done());
    fake->advance(100ms);
    driver.settle();
    ASSERT_TRUE(waiting->done());
    ASSERT_TRUE(waiting->value);
    ASSERT_FALSE(waiting->value->has_value()) << "the deadline passed first";
    EXPECT_EQ(waiting->value->error().kind, qel_common::ErrorKind::TimedOut);
    // Only the missing 29 bytes are sent. The message decodes because the first 20 stayed in the
    // connection's read buffer when the wait was given up.
    send(whole.substr(20));
    const auto got = message();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == Data{kind::ChatMessage{"half and half"}});
}

TEST_F(IpcDecode, SizeCap)
{
    connection->set_max_frame_length(100);
    // The text around the value takes 20 bytes, so 80 letters make exactly 100. The limit is
    // inclusive and counts the body alone: the two header bytes come on top.
    const std::string hundred = R"({"t":"Theme","c":")" + std::string(100 - 20, 'x') + "\"}";
    ASSERT_EQ(hundred.size(), 100u);
    send(frame(hundred));
    const auto got = message();
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == Data{kind::Theme{std::string(80, 'x')}});
    // One trailing space makes 101 bytes. White space is valid there, as the table test shows, so
    // size is the sole reason for the refusal.
    send(frame(hundred + " ") + frame(R"({"t":"Test"})"));
    const auto refused = receive();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, "Too big packet");
    // Nothing further is read from the connection.
    const auto after = receive();
    // The peer is still open and a valid frame was sent, yet the reader reports the end of the
    // stream: after an oversized frame the connection is finished.
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error().text, "reset by the peer");
}

// Reads frames built by a separate Python program, so the check does not rest on this file's own
// frame helper.
TEST_F(IpcDecode, RawFramesFromPython)
{
    // A missing interpreter fails the test; it is not skipped.
    const auto missing = peers::missing_program(peers::kDebianPython, "python3");
    ASSERT_TRUE(missing.empty()) << missing;
    const auto path = (scratch() / "frames.sock").string();
    // Listening starts before the script does, so its connect finds the socket in place.
    asio::local::stream_protocol::acceptor acceptor(driver.io, asio::local::stream_protocol::endpoint(path));
    peers::PeerProcess python({std::string(peers::kDebianPython),
                               (peers::source_dir() / "src/ipc/testing/json_peer.py").string(), "send-frames", path});
    ASSERT_TRUE(python.started());
    Socket accepted = acceptor.accept();
    auto made = IpcConnection::from_socket(std::move(accepted));
    ASSERT_TRUE(made.has_value());
    // Replaces the connection made in SetUp, so message() and receive() now read from the script.
    connection = std::move(*made);

    auto first = message();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first == Data{kind::ChatMessage{"from python"}});
    auto second = message();
    ASSERT_TRUE(second.has_value());
    const auto* sync = std::get_if<kind::SyncConfig>(&*second);
    ASSERT_NE(sync, nullptr);
    ASSERT_TRUE(sync->value.has_value());
    EXPECT_EQ(sync->value->first.id, "123");
    EXPECT_EQ(sync->value->second.nat_type, 1);
    // The refused third frame does not stop the fourth from being read.
    EXPECT_FALSE(message().has_value()) << "invalid UTF-8";
    auto after = message();
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(*after == Data{kind::Test{}});
    const auto end = receive();
    ASSERT_FALSE(end.has_value());
    // This error, and not "reset by the peer", shows that the stream ended inside a frame.
    EXPECT_EQ(end.error().text, "bytes remaining on stream");
}

} // namespace
} // namespace libtarnwick::ipc

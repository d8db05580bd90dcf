/*
 * Checks reading and sending of framed messages against scripted transports and real sockets. The
 * read tests run twice, over a scripted stream and over a connected socket pair: the peer sends
 * bytes, the driver runs the spawned coroutine, and the helpers judge the item. The send tests
 * script how much the transport takes, then compare the bytes written. Both fixtures install a
 * fake clock, so a time-out passes when a test advances it. The last test uses loopback TCP and
 * drives its own io_context.
 */
#include "tcp/socket_byte_stream.h"
#include "tcp/tcp_stream.h"

#include "fake_clock.h"
#include "isolated_test.h"
#include "runtime_driver.h"
#include "scripted_byte_stream.h"
#include "untouchable_memory.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <array>

namespace qel_common::tcp {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using bytes_codec::FrameCipher;
using bytes_codec::SharedBytes;
using bytes_codec::WriteBuffer;
using testing::FakeClock;
using testing::RuntimeDriver;
using testing::ScriptedByteStream;

using Bytes = std::vector<std::uint8_t>;

// Builds the bytes with the production encoder, so the tests need not spell out header bytes
// except where they forge them.
Bytes frame_of(std::span<const std::uint8_t> payload)
{
    WriteBuffer out;
    EXPECT_TRUE(bytes_codec::frame_encode(false, payload, out));
    return {out.pending().begin(), out.pending().end()};
}

Bytes text(std::string_view s)
{
    return {s.begin(), s.end()};
}

// Both ends build their cipher from this one key, so what one seals the other can open.
std::array<std::uint8_t, 32> test_key()
{
    std::array<std::uint8_t, 32> key;
    key.fill(0x4C);
    return key;
}

// The far end of a stream under test: what it sends arrives at the stream's reads.
class ScriptedPeer
{
public:
    // The context is unused; the parameter lets the fixture construct either peer type the same
    // way.
    explicit ScriptedPeer(asio::io_context&) {}
    // Must come before send() or close(), which dereference the script kept here.
    std::unique_ptr<ByteStream> take_stream()
    {
        auto [stream, script] = ScriptedByteStream::make();
        script_ = script;
        return std::move(stream);
    }
    void send(std::span<const std::uint8_t> bytes) { script_->data(bytes); }
    void close() { script_->end(); }

private:
    std::shared_ptr<ScriptedByteStream::Script> script_;
};

// The same interface over a connected pair of Unix sockets, so partial reads and end of stream
// come from the kernel.
class SocketPairPeer
{
public:
    explicit SocketPairPeer(asio::io_context& io)
        : ours_(io)
        , theirs_(io)
    {
        asio::local::connect_pair(ours_, theirs_);
    }
    std::unique_ptr<ByteStream> take_stream() { return make_unix_byte_stream(std::move(ours_)); }
    // A blocking write on the test's own thread: what is sent before the stream reads must fit in
    // the socket buffers, or the test hangs.
    void send(std::span<const std::uint8_t> bytes) { asio::write(theirs_, asio::buffer(bytes.data(), bytes.size())); }
    void close() { theirs_.close(); }

private:
    asio::local::stream_protocol::socket ours_;
    asio::local::stream_protocol::socket theirs_;
};

// One body per test for both peers. The base class depends on Peer, which is why the tests reach
// its members through "this->".
template <class Peer>
class TcpMessageStream : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_clock(clock_);
    }

    // Reads one item, driving real I/O until it comes.
    FrameItem read()
    {
        auto outcome = driver.spawn(tcp_stream_read(stream));
        driver.run_until([&] { return outcome->done(); });
        return std::move(*outcome->value);
    }

    // Runs until `count` payload bytes sit in the read buffer and the read waits on the clock.
    void wait_for_buffered(std::size_t count)
    {
        // Both conditions matter: advancing the clock before the bytes have arrived would test an
        // empty time-out, not one in the middle of a frame.
        driver.run_until([&] { return clock_->pending_waits() > 0 && stream.framed.read_buffer().size() >= count; });
    }

    // The declaration order is needed: the peer is built from the driver's io_context and the
    // stream from the peer, and destruction runs the other way round.
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    RuntimeDriver driver;
    Peer peer{driver.io};
    TcpStream stream{peer.take_stream()};
};

using Peers = ::testing::Types<ScriptedPeer, SocketPairPeer>;
TYPED_TEST_SUITE(TcpMessageStream, Peers);

// A FrameItem has two layers, the result and then the optional frame, and each is checked before
// the next is opened. A failed ASSERT leaves this helper only, not the calling test.
void expect_frame(const FrameItem& item, const Bytes& want)
{
    ASSERT_TRUE(item) << item.error().text;
    ASSERT_TRUE(*item) << "the stream ended";
    EXPECT_EQ(Bytes((*item)->span().begin(), (*item)->span().end()), want);
}

void expect_error(const FrameItem& item, const Error& want)
{
    ASSERT_FALSE(item);
    EXPECT_EQ(item.error(), want);
}

// The end is a successful result holding no frame, which sets it apart from an error.
void expect_end(const FrameItem& item)
{
    ASSERT_TRUE(item) << item.error().text;
    EXPECT_FALSE(*item);
}

TYPED_TEST(TcpMessageStream, HalfFrameThenCloseIsReportedOnceThenTheEnd)
{
    // The frame is 13 bytes, one of header and 12 of payload, so the first 5 carry the header and
    // 4 payload bytes.
    const Bytes whole = frame_of(text("twelve bytes"));
    this->peer.send(std::span(whole).first(5));
    this->peer.close();
    expect_error(this->read(), make_error(ErrorKind::Other, "bytes remaining on stream"));
    expect_end(this->read());
    expect_end(this->read());
}

TYPED_TEST(TcpMessageStream, HeaderWithoutPayloadThenCloseIsAPartialFrame)
{
    // The length sits above the two low bits, so 0x10 announces 0x10 >> 2 = 4 payload bytes, and
    // none follow. The header may already be consumed at the close, yet the frame still counts as
    // begun.
    this->peer.send(Bytes{0x10});
    this->peer.close();
    expect_error(this->read(), make_error(ErrorKind::Other, "bytes remaining on stream"));
    expect_end(this->read());
}

TYPED_TEST(TcpMessageStream, TwoFramesThenCloseGiveBothThenTheEnd)
{
    Bytes both = frame_of(text("one"));
    const Bytes second = frame_of(text("two"));
    both.insert(both.end(), second.begin(), second.end());
    // Both frames go out in one write, so the second has to be served from bytes already buffered.
    this->peer.send(both);
    this->peer.close();
    expect_frame(this->read(), text("one"));
    expect_frame(this->read(), text("two"));
    expect_end(this->read());
    expect_end(this->read());
}

TYPED_TEST(TcpMessageStream, TooBigPacketOnceThenNothingMore)
{
    // "too long" is 8 bytes against a limit of 4. The 2 bytes of "ok" would fit, but after this
    // error the reader gives the end, although the peer has not closed.
    this->stream.framed.codec().max_frame_length = 4;
    this->peer.send(frame_of(text("too long")));
    this->peer.send(frame_of(text("ok")));
    expect_error(this->read(), make_error(ErrorKind::InvalidData, "Too big packet"));
    expect_end(this->read());
    expect_end(this->read());
}

TYPED_TEST(TcpMessageStream, DecryptionErrorThenTheNextFrame)
{
    FrameCipher sender(test_key());
    auto forged = frame_encrypt(sender, text("first"));
    // Flips one bit of the sealed bytes and keeps their length, so framing succeeds and the
    // failure comes from opening the frame.
    forged[3] ^= 0x01;
    const auto good = frame_encrypt(sender, text("second"));
    this->stream.cipher.emplace(test_key());
    this->peer.send(frame_of(forged));
    this->peer.send(frame_of(good));
    expect_error(this->read(), make_error(ErrorKind::Other, "decryption error"));
    expect_frame(this->read(), text("second"));
    // The damaged frame used up a receive count too. That keeps the receiver in step with the
    // sender, for whom "second" was message 2.
    EXPECT_EQ(this->stream.cipher->receive_counter(), 2u);
}

TYPED_TEST(TcpMessageStream, KeyedStreamDropsTooShortFramesSilently)
{
    FrameCipher sender(test_key());
    this->stream.cipher.emplace(test_key());
    this->peer.send(frame_of(Bytes{}));
    this->peer.send(frame_of(Bytes{0x01}));
    this->peer.send(frame_of(frame_encrypt(sender, text("real"))));
    expect_frame(this->read(), text("real"));
    // The two short frames did not advance the counter, so "real" opens as message 1, just as the
    // sender sealed it.
    EXPECT_EQ(this->stream.cipher->receive_counter(), 1u);
}

TYPED_TEST(TcpMessageStream, FrameSplitAcrossATimeOutArrivesWholeNextTime)
{
    const Bytes whole = frame_of(Bytes(300, 0x77));
    this->peer.send(std::span(whole).first(100));
    auto timed = this->driver.spawn(tcp_stream_read_until(this->stream, runtime::deadline_after(50)));
    // A 300-byte payload has a 2-byte header, so the first 100 bytes sent leave 98 of payload in
    // the buffer.
    this->wait_for_buffered(98);
    this->clock_->advance(50ms);
    this->driver.run_until([&] { return timed->done(); });
    EXPECT_FALSE(*timed->value) << "the time-out must give nothing";
    // The remaining 202 bytes complete the frame only if the timed-out read kept both the decoded
    // header and the 98 buffered bytes.
    this->peer.send(std::span(whole).subspan(100));
    expect_frame(this->read(), Bytes(300, 0x77));
}

TYPED_TEST(TcpMessageStream, ForgedHugeHeaderThenATrickleReservesLittle)
{
    // Four header bytes with all bits set announce a huge payload. Memory must follow the bytes
    // that arrive, not the length announced.
    this->peer.send(Bytes{0xff, 0xff, 0xff, 0xff});
    std::size_t received = 4;
    // Less than a socket pair buffers, since nothing reads while the test writes.
    for (int i = 0; i < 40; ++i) {
        this->peer.send(Bytes(1000, 0x01));
        received += 1000;
    }
    auto timed = this->driver.spawn(tcp_stream_read_until(this->stream, runtime::deadline_after(10)));
    // The 4 header bytes have left the buffer by now, so 40004 received leaves 40000 waiting.
    this->wait_for_buffered(received - 4);
    this->clock_->advance(10ms);
    this->driver.run_until([&] { return timed->done(); });
    EXPECT_FALSE(*timed->value);
    // The buffer grows by at most 256 KiB at a time.
    EXPECT_LE(this->stream.framed.read_buffer().capacity(), received + 262144);
}

class TcpMessageStreamSend : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_clock(clock_);
    }
    // For sends that finish without the clock moving: it dereferences the value straight after
    // settling, and a send still stalled has none.
    Result<void> send(std::span<const std::uint8_t> message)
    {
        auto outcome = driver.spawn(tcp_stream_send(stream, message));
        driver.settle();
        return std::move(*outcome->value);
    }

    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    RuntimeDriver driver;
    // Declared ahead of the script and the stream because both are initialised from it; the stream
    // takes over the first half.
    std::pair<std::unique_ptr<ScriptedByteStream>, std::shared_ptr<ScriptedByteStream::Script>> made =
        ScriptedByteStream::make();
    std::shared_ptr<ScriptedByteStream::Script> script = made.second;
    TcpStream stream{std::move(made.first), 1000};
};

TEST_F(TcpMessageStreamSend, PlainAndKeyedShapes)
{
    ASSERT_TRUE(send({}));
    // An empty message still goes out as a frame: a single zero header byte.
    EXPECT_EQ(script->written, Bytes{0x00});

    script->written.clear();
    stream.cipher.emplace(test_key());
    ASSERT_TRUE(send(text("hello")));
    ASSERT_FALSE(script->written.empty());
    // 5 bytes of text and 16 added by the cipher make 21, which still fits a one-byte header. That
    // is why the sealed part starts at offset 1 below.
    EXPECT_EQ(script->written[0] >> 2, 5 + 16) << "a keyed frame announces n + 16";
    FrameCipher receiver(test_key());
    auto sealed = SharedBytes::copy_of(std::span(script->written).subspan(1));
    ASSERT_TRUE(frame_decrypt(receiver, sealed));
    EXPECT_EQ(Bytes(sealed.span().begin(), sealed.span().end()), text("hello"));
    EXPECT_EQ(stream.cipher->send_counter(), 1u);
}

TEST_F(TcpMessageStreamSend, TransportFailures)
{
    struct Case
    {
        const char* name;
        void (*script)(ScriptedByteStream::Script&);
        Error want;
    };
    const Case cases[] = {
        {"takes nothing",
         [](auto& s) { s.take_nothing(); },
         {ErrorKind::WriteZero, "failed to write frame to transport"}},
        {"takes a little, then nothing",
         [](auto& s) {
             s.accept(1);
             s.take_nothing();
         },
         {ErrorKind::WriteZero, "failed to write frame to transport"}},
        {"fails",
         [](auto& s) {
             s.fail_write({ErrorKind::BrokenPipe, "Broken pipe"});
         },
         {ErrorKind::BrokenPipe, "Broken pipe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes scripted writes left by the case before, so each case meets just its own.
        script->writes.clear();
        c.script(*script);
        auto result = send(text("payload"));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.want);
        // A failed send leaves its unsent bytes in the write buffer, and the next case would write
        // those first.
        stream.framed.write_buffer().consume(SIZE_MAX);
    }
}

TEST_F(TcpMessageStreamSend, TimedOutSendLeavesItsRestForTheNextSendToWriteFirst)
{
    const Bytes first(5000, 0xAA);
    // The transport takes 100 bytes and then hangs, so the send is cut off in the middle of its
    // frame.
    script->accept(100);
    script->stall_write();
    auto cut = driver.spawn(tcp_stream_send(stream, first));
    driver.settle();
    clock_->advance(1000ms);
    driver.settle();
    ASSERT_TRUE(cut->value);
    EXPECT_EQ(cut->value->error(), make_error(ErrorKind::TimedOut, "deadline has elapsed"));
    EXPECT_EQ(script->written.size(), 100u);

    ASSERT_TRUE(send(text("next")));
    Bytes want = frame_of(first);
    const Bytes next = frame_of(text("next"));
    want.insert(want.end(), next.begin(), next.end());
    // The peer must see whole frames in order. Dropping the rest of the first one would make it
    // read "next" as payload of that frame.
    EXPECT_EQ(script->written, want);
}

TEST_F(TcpMessageStreamSend, FullBufferIsWrittenOutBeforeEncoding)
{
    // A payload that faults if touched: only the pre-flush can write anything before "Overflow".
    testing::UntouchableMemory huge(std::size_t{1} << 30);
    // The memory must be mapped for the test to mean anything; its 1 GiB length is what the
    // encoder refuses.
    ASSERT_TRUE(huge.mapped());
    struct Case
    {
        const char* name;
        std::size_t first_length;
        bool flushed_first;
    };
    // After 100 bytes are taken, the 9000-byte message leaves over 8192 bytes waiting and the
    // 5000-byte one fewer, one case on each side of the threshold.
    const Case cases[] = {
        {"8192 bytes or more left", 9000, true},
        {"less than 8192 left", 5000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script->written.clear();
        stream.framed.write_buffer().consume(SIZE_MAX);
        script->accept(100);
        script->stall_write();
        // The spawned send runs later: its payload must outlive this statement.
        const Bytes first(c.first_length, 0x01);
        auto cut = driver.spawn(tcp_stream_send(stream, first));
        driver.settle();
        clock_->advance(1000ms);
        driver.settle();
        ASSERT_TRUE(cut->done());
        auto refused = send(huge.span());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), make_error(ErrorKind::InvalidInput, "Overflow"));
        // A refused message adds no bytes itself, so the total shows whether the leftover was
        // flushed: the whole first frame, or just the 100 bytes taken earlier.
        EXPECT_EQ(script->written.size(), c.flushed_first ? frame_of(Bytes(c.first_length, 0x01)).size() : 100u);
    }
}

TEST_F(TcpMessageStreamSend, KeyedSendCutOffBeforeSealingStillUsesItsCounter)
{
    stream.cipher.emplace(test_key());
    script->accept(100);
    script->stall_write();
    // Large enough that over 8192 bytes remain after the cut, so the second send must flush first
    // and stalls there, before it seals "later".
    const Bytes big(9000, 0x01);
    const Bytes later = text("later");
    auto first = driver.spawn(tcp_stream_send(stream, big));
    driver.settle();
    clock_->advance(1000ms);
    driver.settle();
    script->stall_write();
    auto second = driver.spawn(tcp_stream_send(stream, later));
    driver.settle();
    clock_->advance(1000ms);
    driver.settle();
    ASSERT_TRUE(first->done() && second->done());
    // Two sends were started and neither completed, yet both counts are spent, so a count is not
    // used again for another message.
    EXPECT_EQ(stream.cipher->send_counter(), 2u);
}

TEST_F(TcpMessageStreamSend, HugeTimeOutIsClampedToThirtyYears)
{
    stream.send_timeout_ms = UINT64_MAX;
    script->stall_write();
    const Bytes x = text("x");
    auto pending = driver.spawn(tcp_stream_send(stream, x));
    driver.settle();
    // 30 years of 365 days are 30 * 365 * 86400 = 946080000 seconds. The send must still wait 1 ms
    // before that point and time out exactly on it.
    clock_->advance(std::chrono::seconds{946080000} - 1ms);
    driver.settle();
    EXPECT_FALSE(pending->done());
    clock_->advance(1ms);
    driver.settle();
    ASSERT_TRUE(pending->done());
    EXPECT_EQ(pending->value->error().kind, ErrorKind::TimedOut);
}

template <class T>
T run_on(asio::io_context& io, asio::awaitable<T> op)
{
    auto future = asio::co_spawn(io, std::move(op), asio::use_future);
    // run() leaves the context stopped once it is out of work. Without the restart, a second call
    // would return at once and future.get() would block for good.
    io.restart();
    io.run();
    return future.get();
}

TEST(TcpMessageStreamSocket, ClosedPeerGivesAnErrorNotASignal)
{
    asio::io_context io;
    // Port 0 lets the system pick a free port, so parallel test runs do not collide.
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    auto server = acceptor.accept();
    const auto local = client.local_endpoint();
    TcpStream stream(make_tcp_byte_stream(std::move(client)));
    ASSERT_TRUE(stream.local_address);
    EXPECT_EQ(*stream.local_address, local);
    server.close();
    Result<void> result;
    const Bytes chunk(65536, 0x01);
    // The first sends may succeed, since the kernel takes the data before it learns that the peer
    // is gone; the loop goes on until the error shows.
    for (int i = 0; i < 100 && result; ++i) {
        result = run_on(io, tcp_stream_send(stream, chunk));
    }
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().kind == ErrorKind::BrokenPipe || result.error().kind == ErrorKind::ConnectionReset)
        << result.error().text;
}

} // namespace
} // namespace qel_common::tcp

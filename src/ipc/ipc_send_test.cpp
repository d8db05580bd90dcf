/*
 * Checks what one end of a socket pair sees when the other end sends IPC messages: frame headers,
 * JSON text, message order and errors. Most tests drive a send to its end on an io_context and
 * read the raw bytes back from the peer socket, while two tests hand the stream to a Python
 * process that splits it into frames by itself. That process starts reading only when told to, so
 * one test can stall a send halfway, drop it and show that the next send still delivers both
 * frames intact.
 */
#include "data_corpus.h"
#include "ipc_connection.h"
#include "json_writer.h"

#include "peers.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <thread>

namespace libtarnwick::ipc {
namespace {

namespace asio = boost::asio;
namespace peers = qel_common::testing;
using Socket = asio::local::stream_protocol::socket;

// Runs one send to its end on `io`.
qel_common::Result<void> send(asio::io_context& io, IpcConnection& connection, const Data& message)
{
    // Starts as an error, so a coroutine that did not reach its end shows up as a failed send and
    // not as a default success.
    qel_common::Result<void> result = qel_common::make_error(qel_common::ErrorKind::Other, "not run");
    // The lambda refers to locals of this call; they outlive it because run() below returns only
    // once the coroutine has no work left.
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { result = co_await ipc_client_send(connection, message); }, asio::detached);
    // An io_context stays stopped after it runs out of work. Without the restart a second send on
    // the same io would return at once with "not run".
    io.restart();
    io.run();
    return result;
}

// Blocks until `count` bytes have come; if the stream ends earlier, asio::read throws and the test
// fails.
std::string read_exactly(Socket& peer, std::size_t count)
{
    std::string bytes(count, '\0');
    asio::read(peer, asio::buffer(bytes));
    return bytes;
}

// The io_context is declared first, so both sockets are destroyed before the context they belong
// to.
struct Pair
{
    asio::io_context io;
    Socket peer{io};
    std::unique_ptr<IpcConnection> connection;

    Pair()
    {
        Socket ours(io);
        asio::local::connect_pair(ours, peer);
        auto made = IpcConnection::from_socket(std::move(ours));
        EXPECT_TRUE(made.has_value());
        connection = std::move(*made);
    }
};

// A theme message whose body is exactly `length` bytes.
Data theme_of_body_length(std::size_t length)
{
    // The envelope is 20 bytes, so length 63 gives 43 letters and length 64 gives 44. `length`
    // must be at least 20, or the unsigned subtraction wraps. An "x" needs no escape and so adds
    // exactly one byte.
    const std::size_t envelope = std::string_view(R"({"t":"Theme","c":""})").size();
    return kind::Theme{std::string(length - envelope, 'x')};
}

// A header is the body length shifted left by two, with the header's own size minus one in the low
// two bits, lowest byte first. The 12 bytes of {"t":"Test"} give 12 * 4 = 0x30 and 63 bytes give
// 0xFC; 64 no longer fits six bits and gives 64 * 4 + 1 = 0x0101, two bytes.
TEST(IpcSend, FramesCarryHeaderAndText)
{
    struct Case
    {
        const char* name;
        Data message;
        std::string header;
        std::string body;
    };
    const Case cases[] = {
        {"unit kind", kind::Test{}, "\x30", R"({"t":"Test"})"},
        {"absent question", kind::HasNoActiveConns{}, std::string(1, static_cast<char>(33 << 2)),
         R"({"t":"HasNoActiveConns","c":null})"},
        {"63 bytes take a one-byte header", theme_of_body_length(63), "\xFC",
         write_data_json(theme_of_body_length(63))},
        {"64 bytes take a two-byte header", theme_of_body_length(64), std::string("\x01\x01", 2),
         write_data_json(theme_of_body_length(64))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pair for each case, so unread bytes of a failed case can't shift the next one.
        Pair pair;
        ASSERT_TRUE(send(pair.io, *pair.connection, c.message).has_value());
        EXPECT_EQ(read_exactly(pair.peer, c.header.size()), c.header);
        EXPECT_EQ(read_exactly(pair.peer, c.body.size()), c.body);
        EXPECT_TRUE(pair.connection->framed().write_buffer().empty());
    }
}

TEST(IpcSend, LargeMessageGoesWholeAndSendsKeepTheirOrder)
{
    Pair pair;
    // Each 255 takes four characters with its comma, so 51200 of them make a text just over 200
    // KiB.
    const Data big = kind::RawMessage{Bytes(200 * 1024 / 4, 255)};
    const std::string big_text = write_data_json(big);
    ASSERT_GT(big_text.size(), 200u * 1024);
    // Below 2^22 bytes the header takes three bytes.
    const std::size_t expected = 3 + big_text.size() + 1 + 12;
    std::string received;
    // The peer has to read while the send runs: send() returns only when everything is written,
    // and a socket buffer need not hold the whole message.
    std::thread reader([&] { received = read_exactly(pair.peer, expected); });
    ASSERT_TRUE(send(pair.io, *pair.connection, big).has_value());
    ASSERT_TRUE(send(pair.io, *pair.connection, kind::Test{}).has_value());
    reader.join();
    // The casts to unsigned bytes keep a byte above 0x7F from being sign-extended over the other
    // bits.
    const std::uint32_t header = static_cast<std::uint8_t>(received[0]) | static_cast<std::uint8_t>(received[1]) << 8 |
                                 static_cast<std::uint8_t>(received[2]) << 16;
    EXPECT_EQ(header & 3, 2u);
    EXPECT_EQ(header >> 2, big_text.size());
    EXPECT_EQ(received.substr(3, big_text.size()), big_text);
    // The last 13 bytes are the second frame, a one-byte header and 12 bytes of text, directly
    // after the first.
    EXPECT_EQ(received.substr(3 + big_text.size()), "\x30{\"t\":\"Test\"}");
}

// Writing to a closed peer raises SIGPIPE by default, which would end the whole test program;
// getting as far as the checks shows that only the error came back.
TEST(IpcSend, ClosedPeerGivesTheSocketErrorWithoutSignal)
{
    Pair pair;
    pair.peer.close();
    const auto sent = send(pair.io, *pair.connection, kind::Test{});
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().kind, qel_common::ErrorKind::BrokenPipe);
}

// A stream that takes nothing.
class TakesNothing : public qel_common::tcp::ByteStream
{
public:
    asio::awaitable<qel_common::Result<std::size_t>> read_some(std::span<std::uint8_t>) override { co_return 0; }
    // A successful write of 0 bytes makes no progress. Trying it again would loop forever, so the
    // send must report it as an error.
    asio::awaitable<qel_common::Result<std::size_t>> write_some(std::span<const std::uint8_t>) override { co_return 0; }
    asio::awaitable<qel_common::Result<void>> shutdown() override { co_return qel_common::Result<void>{}; }
    std::optional<qel_common::tcp::SocketAddress> local_address() const override { return std::nullopt; }
};

TEST(IpcSend, StreamTakingNothingIsWriteZero)
{
    asio::io_context io;
    IpcConnection connection(std::make_unique<TakesNothing>());
    const auto sent = send(io, connection, kind::Test{});
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(),
              qel_common::make_error(qel_common::ErrorKind::WriteZero, "failed to write frame to transport"));
}

// Goes once through the executor's queue before it resumes, which gives other coroutines a turn.
asio::awaitable<void> yield_once()
{
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// Debian's Python at the other end of a Unix socket: it connects, waits for a byte on a second
// socket, then reads everything to the end and splits it into frames.
class PythonFramePeer
{
public:
    explicit PythonFramePeer(asio::io_context& io)
        : dir_(std::filesystem::temp_directory_path() / ("ipc-frames-" + std::to_string(::getpid())))
    {
        // The process id in the name keeps test programs that run at the same time apart.
        std::filesystem::create_directories(dir_);
        const auto data_path = (dir_ / "data").string();
        const auto go_path = (dir_ / "go").string();
        // Both acceptors listen before the child is started, so its connects can't come too early.
        asio::local::stream_protocol::acceptor data_acceptor(io, asio::local::stream_protocol::endpoint(data_path));
        asio::local::stream_protocol::acceptor go_acceptor(io, asio::local::stream_protocol::endpoint(go_path));
        // The paths are captured by value because the constructor returns while the thread still
        // runs the command.
        thread_ = std::thread([this, data_path, go_path] {
            output_ = peers::run_command({std::string(peers::kDebianPython),
                                          (peers::source_dir() / "src/ipc/testing/json_peer.py").string(), "frames",
                                          data_path, go_path});
        });
        data_ = std::make_unique<Socket>(data_acceptor.accept());
        go_ = std::make_unique<Socket>(go_acceptor.accept());
    }
    ~PythonFramePeer()
    {
        // frames() may have joined the thread already. The directory goes only after the child has
        // ended.
        if (thread_.joinable()) {
            thread_.join();
        }
        std::filesystem::remove_all(dir_);
    }

    // Can be called once: the caller then owns the socket, and closing it is what ends the child's
    // reading.
    Socket take_data_socket() { return std::move(*data_); }
    void start_reading() { asio::write(*go_, asio::buffer("g", 1)); }
    // After the data socket is closed: the frames the peer saw.
    nlohmann::json frames()
    {
        // The thread fills output_, so it may be read only after the join. With the data socket
        // still open the join would not return, as the child reads up to the end of the stream.
        thread_.join();
        EXPECT_EQ(output_.exit_code, 0);
        return nlohmann::json::parse(output_.out);
    }

private:
    std::filesystem::path dir_;
    std::thread thread_;
    peers::CommandOutput output_;
    std::unique_ptr<Socket> data_;
    std::unique_ptr<Socket> go_;
};

TEST(IpcPythonOracle, FramesOfEveryKindCarryTheirHeaderAndText)
{
    ASSERT_TRUE(peers::missing_program(peers::kDebianPython, "python3").empty());
    asio::io_context io;
    PythonFramePeer python(io);
    auto made = IpcConnection::from_socket(python.take_data_socket());
    ASSERT_TRUE(made.has_value());
    // From here on the child drains the socket, so a corpus larger than the socket buffer can't
    // block the sends.
    python.start_reading();
    const auto corpus = testing::data_corpus();
    for (const auto& entry : corpus) {
        ASSERT_TRUE(send(io, **made, entry.data).has_value()) << entry.name;
    }
    // Destroys the connection and with it the socket; frames() waits for that end of stream.
    made->reset();
    const auto frames = python.frames();
    ASSERT_EQ(frames.size(), corpus.size());
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(corpus[i].name);
        const std::string text = write_data_json(corpus[i].data);
        // The header keeps 6, 14 or 22 bits for the length, hence the limits 64 and 2^14. The peer
        // reports it in hex, two characters for each byte.
        const std::size_t header_bytes = text.size() < 64 ? 1 : text.size() < (1 << 14) ? 2 : 3;
        EXPECT_TRUE(frames[i]["whole"].get<bool>());
        EXPECT_EQ(frames[i]["header"].get<std::string>().size(), 2 * header_bytes);
        EXPECT_EQ(frames[i]["length"].get<std::size_t>(), text.size());
        EXPECT_EQ(frames[i]["body"].get<std::string>(), text);
    }
}

TEST(IpcSend, AbandonedFlushLosesNothingAndThePythonPeerSeesBothFrames)
{
    ASSERT_TRUE(peers::missing_program(peers::kDebianPython, "python3").empty());
    asio::io_context io;
    PythonFramePeer python(io);
    Socket data = python.take_data_socket();
    // A small send buffer, and a peer that does not read yet: the first send must wait.
    data.set_option(asio::socket_base::send_buffer_size(4096));
    auto made = IpcConnection::from_socket(std::move(data));
    ASSERT_TRUE(made.has_value());
    IpcConnection& connection = **made;

    // 61440 numbers of two characters each, about 120 KiB, far more than the small send buffer
    // takes.
    const Data big = kind::RawMessage{Bytes(60 * 1024, 7)};
    bool abandoned = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            using namespace asio::experimental::awaitable_operators;
            // The operator || ends with whichever side finishes first and cancels the other. The
            // send waits for room in the socket, so yield_once() wins and the index is 1.
            const auto outcome = co_await (ipc_client_send(connection, big) || yield_once());
            abandoned = outcome.index() == 1;
        },
        asio::detached);
    io.run();
    ASSERT_TRUE(abandoned);
    // The unsent rest of the big frame stays with the connection, not with the cancelled
    // coroutine.
    EXPECT_FALSE(connection.framed().write_buffer().empty());

    python.start_reading();
    // This send has to write the rest of the first frame before its own, or the peer would find
    // the second header inside the first body.
    ASSERT_TRUE(send(io, connection, kind::Test{}).has_value());
    made->reset(); // closing the socket ends the peer's reading

    const auto frames = python.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0]["whole"].get<bool>());
    EXPECT_EQ(frames[0]["body"].get<std::string>(), write_data_json(big));
    EXPECT_TRUE(frames[1]["whole"].get<bool>());
    EXPECT_EQ(frames[1]["header"].get<std::string>(), "30");
    EXPECT_EQ(frames[1]["body"].get<std::string>(), R"({"t":"Test"})");
}

} // namespace
} // namespace libtarnwick::ipc

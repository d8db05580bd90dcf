// asio_floor SOCKET: the floor of the daemon's start-up benchmark, the least an Asio program
// does to answer IPC frames on a Unix socket: bind, accept, read one frame, send it back.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace asio = boost::asio;
using asio::local::stream_protocol;

// Echoes frames for one client until a read or write throws, as it does when the peer closes. The
// socket is taken by value, so the coroutine owns it and its end closes the connection.
asio::awaitable<void> answer(stream_protocol::socket socket)
{
    try {
        for (;;) {
            std::uint8_t header[4] = {};
            co_await asio::async_read(socket, asio::buffer(header, 1), asio::use_awaitable);
            // The low two bits of the first byte count the further header bytes, and the
            // little-endian value shifted right by two is the payload length. For 0x91 0x01, 0x91
            // & 3 is 1, so the header has two bytes; 0x191 is 401, and 401 >> 2 gives 100 payload
            // bytes.
            const std::size_t header_size = (header[0] & 3u) + 1;
            co_await asio::async_read(socket, asio::buffer(header + 1, header_size - 1), asio::use_awaitable);
            std::uint32_t value = 0;
            for (std::size_t i = 0; i < header_size; ++i) {
                value |= static_cast<std::uint32_t>(header[i]) << (8 * i);
            }
            std::vector<std::uint8_t> frame(header, header + header_size);
            frame.resize(header_size + (value >> 2));
            co_await asio::async_read(socket, asio::buffer(frame.data() + header_size, value >> 2),
                                      asio::use_awaitable);
            co_await asio::async_write(socket, asio::buffer(frame), asio::use_awaitable);
        }
    } catch (const std::exception&) {
        // The peer went away.
    }
}

asio::awaitable<void> serve(stream_protocol::acceptor& acceptor)
{
    for (;;) {
        auto socket = co_await acceptor.async_accept(asio::use_awaitable);
        asio::co_spawn(acceptor.get_executor(), answer(std::move(socket)), asio::detached);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: asio_floor SOCKET\n", stderr);
        return 2;
    }
    asio::io_context io(1);
    ::unlink(argv[1]);
    // Binding fails when the path already exists, which is why it is unlinked first.
    stream_protocol::acceptor acceptor(io, stream_protocol::endpoint(argv[1]));
    asio::co_spawn(io, serve(acceptor), asio::detached);
    io.run();
    return 0;
}

/*
 * Plays the same list of steps to each client that connects to a loopback port. An acceptor thread
 * gives every accepted socket its own worker thread, which runs the script from the beginning.
 * Workers log incoming bytes in received_ under mutex_, where the test's query methods read them.
 * The destructor writes one byte to stop_pipe_; nobody reads it back, so the pipe stays readable
 * and wakes the acceptor and all stalled workers alike.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace qel_common::testing {

namespace {

// The 101 answer to a WebSocket upgrade request head.
std::string websocket_accept_answer(const std::string& head)
{
    // The key is the text between this header name and the next line end. The name is matched
    // exactly, letter case included.
    const std::string name = "Sec-WebSocket-Key: ";
    std::string key;
    if (const auto at = head.find(name); at != std::string::npos) {
        key = head.substr(at + name.size(), head.find("\r\n", at) - at - name.size());
    }
    // RFC 6455 defines the accept value as the Base64 form of the SHA-1 digest of the key followed
    // by this fixed GUID.
    const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    // The 20 digest bytes encode to 28 characters plus a terminating zero, which fits and lets the
    // buffer be read as a C string.
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           std::string(reinterpret_cast<const char*>(encoded)) + "\r\n\r\n";
}

} // namespace

ScriptedServer::ScriptedServer(std::vector<ScriptStep> script, bool ipv6)
    : script_(std::move(script))
    , ipv6_(ipv6)
{
    listener_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one at bind and getsockname reads it back
    // below.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    }
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(listener_, 16) != 0) {
        throw std::runtime_error("scripted server cannot listen");
    }
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&storage), &length);
    port_ = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                 : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("scripted server cannot make its pipe");
    }
    // Started last, because the loop uses the listener and the pipe, and because an exception
    // above then leaves no thread running.
    acceptor_ = std::thread([this] { accept_loop(); });
}

// The order matters. Once the acceptor is joined, no worker or socket can be added; shutting the
// sockets down then wakes workers blocked in recv or send. The lock is released before the workers
// are joined, since each needs it to finish. The descriptors the threads use are closed last.
ScriptedServer::~ScriptedServer()
{
    (void)::write(stop_pipe_[1], "x", 1);
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        for (const int fd : open_fds_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (auto& worker : workers_) {
        worker.join();
    }
    ::close(listener_);
    ::close(stop_pipe_[0]);
    ::close(stop_pipe_[1]);
}

std::string ScriptedServer::address() const
{
    return (ipv6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

std::size_t ScriptedServer::connections() const
{
    std::lock_guard lock(mutex_);
    // Entries are added on accept and not removed, so this counts closed connections too.
    return received_.size();
}

std::string ScriptedServer::received(std::size_t i) const
{
    std::lock_guard lock(mutex_);
    // Connections are numbered in the order they were accepted. An index out of range gives the
    // same empty string as a client that sent nothing.
    return i < received_.size() ? received_[i] : std::string{};
}

void ScriptedServer::accept_loop()
{
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        // Checked before the listener, so a stop request wins over clients still waiting to be
        // accepted.
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard lock(mutex_);
        received_.emplace_back();
        open_fds_.push_back(fd);
        // The worker gets an index and not a reference, because adding later connections may move
        // the strings.
        const std::size_t index = received_.size() - 1;
        workers_.emplace_back([this, fd, index] { serve(fd, index); });
    }
}

void ScriptedServer::serve(int fd, std::size_t index)
{
    // Holds bytes received but not yet consumed by a step, while received_ keeps everything. What
    // one step leaves over, the next step sees first.
    std::string got;
    const auto read_more = [&]() -> bool {
        char buffer[65536];
        // The lock is taken only after recv returns, so a silent client does not block the other
        // workers or the test's queries.
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        got.append(buffer, static_cast<std::size_t>(n));
        std::lock_guard lock(mutex_);
        received_[index].append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    const auto send_all = [&](const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program. send may also take only part of the bytes, hence
            // the loop.
            const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    };
    bool open = true;
    for (const auto& step : script_) {
        if (!open) {
            break;
        }
        switch (step.kind) {
        case ScriptStep::Kind::ReadUntil:
            while (open && got.find(step.bytes) == std::string::npos) {
                open = read_more();
            }
            if (open) {
                // Drops everything through the marker: "AB\r\nCD" with marker "\r\n" leaves "CD"
                // for the next step.
                got.erase(0, got.find(step.bytes) + step.bytes.size());
            }
            break;
        case ScriptStep::Kind::ReadExactly:
            // Leftovers count: with 5 bytes held and 8 wanted, it reads until at least 3 more
            // arrive and keeps any surplus.
            while (open && got.size() < step.count) {
                open = read_more();
            }
            if (open) {
                got.erase(0, step.count);
            }
            break;
        case ScriptStep::Kind::ReadSome:
            // Bytes left over from an earlier step satisfy this one without another recv.
            if (got.empty()) {
                open = read_more();
            }
            got.clear();
            break;
        case ScriptStep::Kind::Write:
            open = send_all(step.bytes);
            break;
        case ScriptStep::Kind::Echo:
            // Leftovers are echoed first, then whatever arrives until the client closes or a send
            // fails. Steps after an echo do not run.
            if (!got.empty()) {
                open = send_all(got);
                got.clear();
            }
            while (open && read_more()) {
                open = send_all(got);
                got.clear();
            }
            open = false;
            break;
        case ScriptStep::Kind::Close:
            open = false;
            break;
        case ScriptStep::Kind::AcceptWebSocket:
            while (open && got.find("\r\n\r\n") == std::string::npos) {
                open = read_more();
            }
            if (open) {
                // The 4 covers the blank line that ends the head. Bytes the client sent right
                // behind it stay in got for the next step.
                const auto end = got.find("\r\n\r\n") + 4;
                open = send_all(websocket_accept_answer(got.substr(0, end)));
                got.erase(0, end);
            }
            break;
        case ScriptStep::Kind::Stall: {
            // Waits on the stop pipe and not on the socket, so the client sees an open but silent
            // connection until the server is destroyed.
            pollfd stop{stop_pipe_[0], POLLIN, 0};
            while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
            }
            break;
        }
        }
    }
    // The lock is held to the end of the function, so removal and close happen together. Otherwise
    // the destructor could shut down a descriptor number that had already been closed and reused.
    std::lock_guard lock(mutex_);
    std::erase(open_fds_, fd);
    ::close(fd);
}

} // namespace qel_common::testing

#pragma once

// A loopback TCP server that plays a script on every connection it accepts (each on a thread of
// its own): the fake proxy with scripted answers, the echo target, the ClientHello catcher.
// Records what each connection received.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel_common::testing {

struct ScriptStep
{
    enum class Kind
    {
        ReadUntil,   // until `bytes` was received (an HTTP head: "\r\n\r\n")
        ReadExactly, // `count` bytes
        ReadSome,    // whatever one read gives
        Write,       // send `bytes`
        Echo,        // send back everything until the peer closes
        Close,
        // read an HTTP upgrade request and answer it with 101 and its Sec-WebSocket-Accept
        AcceptWebSocket,
        Stall, // neither read nor write until the server stops
    };
    Kind kind;
    std::string bytes;
    std::size_t count = 0;

    static ScriptStep read_until(std::string marker) { return {Kind::ReadUntil, std::move(marker), 0}; }
    static ScriptStep read_exactly(std::size_t n) { return {Kind::ReadExactly, {}, n}; }
    static ScriptStep read_some() { return {Kind::ReadSome, {}, 0}; }
    static ScriptStep write(std::string bytes) { return {Kind::Write, std::move(bytes), 0}; }
    static ScriptStep echo() { return {Kind::Echo, {}, 0}; }
    static ScriptStep close() { return {Kind::Close, {}, 0}; }
    static ScriptStep accept_websocket() { return {Kind::AcceptWebSocket, {}, 0}; }
    static ScriptStep stall() { return {Kind::Stall, {}, 0}; }
};

class ScriptedServer
{
public:
    explicit ScriptedServer(std::vector<ScriptStep> script, bool ipv6 = false);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "127.0.0.1:port" or "[::1]:port".
    std::string address() const;
    std::size_t connections() const;
    // What connection `i` received so far.
    std::string received(std::size_t i = 0) const;

private:
    void accept_loop();
    void serve(int fd, std::size_t index);

    std::vector<ScriptStep> script_;
    bool ipv6_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::vector<int> open_fds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

// An echo server: the target behind the proxies.
inline std::vector<ScriptStep> echo_script()
{
    return {ScriptStep::echo()};
}

} // namespace qel_common::testing

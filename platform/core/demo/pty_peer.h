#pragma once

// The terminal host a terminal session of the stand-in core reaches: real programs under a pty.
// Installed through the control API's answer functions for sessionOpenTerminal,
// sessionResizeTerminal, sessionSendTerminalInput and sessionCloseTerminal; it reports through
// "terminal_response" events ("opened", "data" as base64 text, "closed" with the exit code),
// handed to `post` as JSON texts from its own threads (the session's stream in a real run).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace standin_core::demo {

class PtyPeer
{
public:
    using Post = std::function<void(std::string json)>;

    struct Options
    {
        // The program each terminal runs, with TERM=xterm-256color.
        std::vector<std::string> command = {"bash", "--norc", "--noprofile", "-i"};
        std::vector<std::pair<std::string, std::string>> environment;
        // Sizes of the "data" events in turn; 0 takes a random size of 1 to 64 bytes.
        std::vector<std::size_t> chunkSizes = {4096};
        unsigned seed = 66;
    };

    PtyPeer(Post post, Options options);
    // Ends every program still running and waits for its reader.
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Answers the four calls from now on.
    void install();

private:
    struct Terminal
    {
        int fd = -1;
        int pid = -1;
        std::thread reader;
    };

    void open(std::int32_t id, int rows, int columns);
    void resize(std::int32_t id, int rows, int columns);
    void input(std::int32_t id, const std::string& data);
    void close(std::int32_t id);
    void read(std::int32_t id, int fd, int pid);
    void postEvent(std::int32_t id, const std::string& type, const std::string& fields);

    Post m_post;
    Options m_options;
    std::mutex m_mutex;
    std::map<std::int32_t, std::shared_ptr<Terminal>> m_terminals;
};

} // namespace standin_core::demo

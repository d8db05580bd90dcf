#pragma once

// The terminal host a terminal session of the stand-in core reaches: real programs under a pty.
// Installed through the control API's answer functions for sessionOpenTerminal,
// sessionResizeTerminal, sessionSendTerminalInput and sessionCloseTerminal; it reports through
// "terminal_response" events ("opened", "data" as base64 text, "closed" with the exit code),
// handed to `post` as JSON texts from its own threads (the session's stream in a real run).
// Terminals are told apart by session and terminal id, so several sessions can each have a 1.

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
    // With the session id's text form, for a host serving several sessions.
    using SessionPost = std::function<void(const std::string& session, std::string json)>;
    // The session id's text form and the terminal id.
    using Key = std::pair<std::string, std::int32_t>;

    struct Options
    {
        // The program each terminal runs, with TERM=xterm-256color.
        std::vector<std::string> command = {"bash", "--norc", "--noprofile", "-i"};
        std::vector<std::pair<std::string, std::string>> environment;
        // The programs' working folder; empty keeps the caller's.
        std::string directory;
        // Sizes of the "data" events in turn; 0 takes a random size of 1 to 64 bytes.
        std::vector<std::size_t> chunkSizes = {4096};
        unsigned seed = 66;
    };

    PtyPeer(Post post, Options options);
    PtyPeer(SessionPost post, Options options);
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

    void open(const Key& key, int rows, int columns);
    void resize(const Key& key, int rows, int columns);
    void input(const Key& key, const std::string& data);
    void close(const Key& key);
    void read(const Key& key, int fd, int pid);
    void postEvent(const Key& key, const std::string& type, const std::string& fields);

    SessionPost m_post;
    Options m_options;
    std::mutex m_mutex;
    std::map<Key, std::shared_ptr<Terminal>> m_terminals;
};

} // namespace standin_core::demo

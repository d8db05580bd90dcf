/*
 * Runs real programs under pseudo-terminals for sessions and reports what they do as JSON events.
 * install() routes four recorded calls to open, resize, input and close, which find their terminal
 * by session and terminal id under m_mutex. Each opened terminal gets a reader thread that turns
 * its output into "data" events and ends with "closed". The post function runs on reader threads
 * and, for "opened", on the calling thread with m_mutex held, so it has to bear several threads
 * and must not call back into these methods.
 */
#include "pty_peer.h"

#include "control.h"
#include "core_state.h"

#include <sodium.h>

#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace standin_core::demo {

namespace {

std::int64_t argument(const RecordedCall& call, std::size_t index)
{
    // A missing argument reads as 0, so a short call needs no check at its use.
    return index < call.arguments.size() ? call.arguments[index].integer : 0;
}

std::string base64(const char* bytes, std::size_t length)
{
    // The length sodium gives counts the closing NUL, which the resize below drops: 3 bytes give a
    // length of 5 and a text of 4.
    std::string out(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes), length,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

PtyPeer::Key keyOf(const RecordedCall& call)
{
    return {call.arguments.empty() ? std::string() : sessionText(call.arguments[0].bytes),
            std::int32_t(argument(call, 1))};
}

} // namespace

// Wraps the plain post so that the rest of the class deals with one kind; the session id is
// dropped here.
PtyPeer::PtyPeer(Post post, Options options)
    : PtyPeer([post = std::move(post)](const std::string&, std::string json) { post(std::move(json)); },
              std::move(options))
{}

PtyPeer::PtyPeer(SessionPost post, Options options)
    : m_post(std::move(post))
    , m_options(std::move(options))
{}

PtyPeer::~PtyPeer()
{
    // The answer functions hold `this`, so they are taken out before anything they use goes away.
    for (const char* symbol : {"wire_session_open_terminal", "wire_session_resize_terminal",
                               "wire_session_send_terminal_input", "wire_session_close_terminal"}) {
        clearAnswer(symbol);
    }
    // The map is emptied under the lock but the readers are joined without it, as each takes
    // m_mutex on its way out. An empty map also tells them not to post "closed".
    std::map<Key, std::shared_ptr<Terminal>> terminals;
    {
        std::lock_guard lock(m_mutex);
        terminals.swap(m_terminals);
    }
    // forkpty makes the child a session leader, so its pid is also its process group and the
    // negative pid reaches the whole group.
    for (auto& [key, terminal] : terminals) {
        ::kill(-terminal->pid, SIGKILL);
        if (terminal->reader.joinable()) {
            terminal->reader.join();
        }
    }
}

void PtyPeer::install()
{
    // Each call is answered with an empty value; what came of it arrives as an event.
    auto done = [] { return Answer::value(CoreValue{}); };
    setAnswerFunction("wire_session_open_terminal", [this, done](const RecordedCall& call) {
        open(keyOf(call), int(argument(call, 2)), int(argument(call, 3)));
        return done();
    });
    setAnswerFunction("wire_session_resize_terminal", [this, done](const RecordedCall& call) {
        resize(keyOf(call), int(argument(call, 2)), int(argument(call, 3)));
        return done();
    });
    setAnswerFunction("wire_session_send_terminal_input", [this, done](const RecordedCall& call) {
        input(keyOf(call), call.arguments.size() > 2 ? call.arguments[2].bytes : std::string());
        return done();
    });
    setAnswerFunction("wire_session_close_terminal", [this, done](const RecordedCall& call) {
        close(keyOf(call));
        return done();
    });
}

// `fields` is pasted in unescaped, so it must be empty or start with a comma and be valid JSON, as
// in ,"exit_code":0.
void PtyPeer::postEvent(const Key& key, const std::string& type, const std::string& fields)
{
    m_post(key.first, R"({"name":"terminal_response","type":")" + type + R"(","terminal_id":)" +
                          std::to_string(key.second) + fields + "}");
}

void PtyPeer::open(const Key& key, int rows, int columns)
{
    std::lock_guard lock(m_mutex);
    if (m_terminals.contains(key)) {
        postEvent(key, "opened", R"(,"success":true,"message":"Reconnected to existing terminal")");
        return;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    int fd = -1;
    const pid_t pid = ::forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) {
        postEvent(key, "opened", R"(,"success":false,"message":"forkpty failed")");
        return;
    }
    // The child reports failure through its exit code, 126 for the folder and 127 for the program.
    // The environment is applied after TERM, so an entry named TERM wins.
    if (pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        if (!m_options.directory.empty() && ::chdir(m_options.directory.c_str()) != 0) {
            ::_exit(126);
        }
        for (const auto& [name, value] : m_options.environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        for (auto& part : m_options.command) {
            argv.push_back(part.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    auto terminal = std::make_shared<Terminal>();
    terminal->fd = fd;
    terminal->pid = pid;
    m_terminals[key] = terminal;
    postEvent(key, "opened",
              R"(,"success":true,"message":"Terminal opened","service_id":"pty-)" + std::to_string(key.second) +
                  R"(")");
    // Started after "opened" is posted, so no "data" can come before it.
    terminal->reader = std::thread([this, key, fd, pid] { read(key, fd, pid); });
}

void PtyPeer::read(const Key& key, int fd, int pid)
{
    // Seeded by terminal id, so random sizes repeat from run to run for the same terminal.
    std::mt19937 random(m_options.seed + unsigned(key.second));
    std::uniform_int_distribution<std::size_t> randomSize(1, 64);
    std::vector<char> buffer(65536);
    std::string pending;
    std::size_t turn = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        pending.append(buffer.data(), std::size_t(n));
        // Chunks of the chosen sizes; what is left waits for more output or goes out at once.
        std::size_t at = 0;
        while (at < pending.size()) {
            // `turn` carries on across reads: with sizes 3 and 5, 10 bytes go out as 3, 5 and 2,
            // and the next read starts with 5.
            std::size_t size =
                m_options.chunkSizes.empty() ? 4096 : m_options.chunkSizes[turn++ % m_options.chunkSizes.size()];
            if (size == 0) {
                size = randomSize(random);
            }
            size = std::min(size, pending.size() - at);
            postEvent(key, "data", R"(,"data":")" + base64(pending.data() + at, size) + R"(")");
            at += size;
        }
        pending.clear();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fd);
    // A program ended by a signal reports 128 plus its number, as shells do: SIGKILL gives 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    bool known = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_terminals.find(key);
        known = it != m_terminals.end() && it->second->pid == pid;
    }
    if (known) {
        postEvent(key, "closed", R"(,"exit_code":)" + std::to_string(code));
    }
}

void PtyPeer::resize(const Key& key, int rows, int columns)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_terminals.find(key); it != m_terminals.end()) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(it->second->fd, TIOCSWINSZ, &size);
    }
}

void PtyPeer::input(const Key& key, const std::string& data)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_terminals.find(key); it != m_terminals.end()) {
        // A pty may take only part of the data, so the rest is offered again from where the last
        // write stopped.
        std::size_t at = 0;
        while (at < data.size()) {
            const ssize_t n = ::write(it->second->fd, data.data() + at, data.size() - at);
            if (n <= 0 && errno != EINTR) {
                break;
            }
            at += n > 0 ? std::size_t(n) : 0;
        }
    }
}

// Only asks the program to hang up; "closed" comes from the reader once it has ended.
void PtyPeer::close(const Key& key)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_terminals.find(key); it != m_terminals.end()) {
        ::kill(-it->second->pid, SIGHUP);
    }
}

} // namespace standin_core::demo

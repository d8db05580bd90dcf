/*
 * Checks that the outside programs are installed, drives a werift script in a node child process,
 * and runs coturn through ServerProcess. WeriftPeer writes one JSON line per command to the
 * child's stdin and reads its stdout through read_line, where replies and events arrive mixed.
 * request takes the reply and queues events in events_; wait_event and take_events serve that
 * queue. Nothing here locks, so a peer belongs to one thread at a time.
 */
#include "webrtc_peers.h"

#include "peers.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qel_common::testing {

namespace {

std::filesystem::path peers_dir()
{
    return source_dir() / "libs/qel_common/testing/peers";
}

} // namespace

// The checks stop at the first missing item, so the text names one thing to install at a time.
std::string missing_webrtc_peers()
{
    if (find_on_path("node").empty()) {
        return "node is missing: install the Debian packages nodejs and npm";
    }
    if (!std::filesystem::exists(peers_dir() / "node_modules/werift/package.json")) {
        return "npm package werift 0.24.4 is missing (scripts/install-deps)";
    }
    if (find_on_path("turnserver").empty() && !std::filesystem::exists("/usr/bin/turnserver")) {
        return "turnserver is missing: install the Debian package coturn";
    }
    return {};
}

WeriftPeer::WeriftPeer()
{
    int in[2];
    int out[2];
    // Close-on-exec keeps the original pipe ends out of the node program; the copies dup2 makes on
    // 0 and 1 lack the flag and survive. A failure here leaves the members at -1, and request then
    // reports the peer as gone.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    const auto node = find_on_path("node");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        exec_or_exit({node, (peers_dir() / "webrtc_peer.js").string()});
    }
    // The parent drops the child's ends. Holding on to out[1] would keep the pipe open after node
    // exits, and read_line would then wait for its deadline and not see the end of output.
    close(in[0]);
    close(out[1]);
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
}

WeriftPeer::~WeriftPeer()
{
    // Closing in_ gives the child end of input before the signal arrives.
    if (in_ >= 0) {
        close(in_);
    }
    // The guard matters because kill with -1 signals every process this one may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) {
        close(out_);
    }
}

// Returns the next line of the child's output, or nothing at the deadline or at the end of output.
// A read may bring half a line or several, so pending_ keeps the rest for the next call. Buffered
// lines are served before the clock is looked at, so they come back even when the deadline has
// passed.
std::optional<nlohmann::json> WeriftPeer::read_line(std::chrono::steady_clock::time_point until)
{
    for (;;) {
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            auto line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            // With exceptions off, a line that is not JSON gives a discarded value rather than a
            // throw.
            return nlohmann::json::parse(line, nullptr, false);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd{out_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the remaining time decides
        // whether to give up.
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

// Replies carry no number that ties them to a command: the first message with a "reply" member is
// taken as the answer. Commands must therefore go out one at a time.
nlohmann::json WeriftPeer::request(const nlohmann::json& command)
{
    const auto line = command.dump() + "\n";
    if (write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return {{"error", "werift peer is gone"}};
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds{30};
    while (auto message = read_line(until)) {
        if (message->contains("reply")) {
            // A failed command is recognized only if its message has "reply" as well as "error"; a
            // message with "error" alone is queued as an event.
            if (message->contains("error")) {
                return {{"error", (*message)["error"]}};
            }
            return (*message)["reply"];
        }
        events_.push_back(std::move(*message));
    }
    return {{"error", "werift peer did not answer"}};
}

// Searches the queue in order of arrival, then reads new messages until the limit, queueing those
// that do not match so a later wait can still find them. A queued match comes back at once,
// whatever the limit.
std::optional<nlohmann::json> WeriftPeer::wait_event(const std::function<bool(const nlohmann::json&)>& match,
                                                     std::chrono::milliseconds limit)
{
    for (auto it = events_.begin(); it != events_.end(); ++it) {
        if (match(*it)) {
            // Moved out first, because erase destroys the element and invalidates the iterator.
            auto found = std::move(*it);
            events_.erase(it);
            return found;
        }
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    while (auto message = read_line(until)) {
        if (match(*message)) {
            return message;
        }
        events_.push_back(std::move(*message));
    }
    return std::nullopt;
}

std::optional<nlohmann::json> WeriftPeer::wait_event(const std::string& name, const std::string& label,
                                                     std::chrono::milliseconds limit)
{
    return wait_event(
        [&](const nlohmann::json& event) {
            // An empty label accepts any event of that name. With a label given, an event that has
            // none does not match, since it counts as "".
            return event.value("event", "") == name && (label.empty() || event.value("label", "") == label);
        },
        limit);
}

// Looks only at events already queued and reads nothing from the child, so output still in the
// pipe is not included. The order of arrival is kept, both in the result and among the events left
// behind.
std::vector<nlohmann::json> WeriftPeer::take_events(const std::string& name)
{
    std::vector<nlohmann::json> out;
    for (auto it = events_.begin(); it != events_.end();) {
        if (it->value("event", "") == name) {
            out.push_back(std::move(*it));
            it = events_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

// Blocks until the server accepts TCP connections, exits, or the wait runs out. In the latter two
// cases ready_ stays false and log() can show why. The scratch folder must exist and outlive this
// object, as it holds the log and the pid file.
Coturn::Coturn(const std::filesystem::path& scratch)
{
    std::string user = std::string(kUser) + ":" + kPassword;
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"/usr/bin/turnserver",
                                                                       "-n",
                                                                       "--listening-ip",
                                                                       kAddress,
                                                                       "--listening-port",
                                                                       "3478",
                                                                       "--relay-ip",
                                                                       kAddress,
                                                                       "--min-port",
                                                                       "49152",
                                                                       "--max-port",
                                                                       "49999",
                                                                       "--realm",
                                                                       "varno.test",
                                                                       "--user",
                                                                       user,
                                                                       "--lt-cred-mech",
                                                                       "--fingerprint",
                                                                       "--no-tls",
                                                                       "--no-dtls",
                                                                       "--no-cli",
                                                                       "--log-file",
                                                                       "stdout",
                                                                       "--simple-log",
                                                                       "--allow-loopback-peers",
                                                                       "--pidfile",
                                                                       (scratch / "turnserver.pid").string()},
                                              scratch / "turnserver.log");
    // UDP only matters, but coturn opens its TCP listener on the same port at the same time.
    ready_ = server_->wait_for_port(kAddress, 3478);
}

// Entries are separated by a comma. The TURN entry carries user and password inside the URL,
// whereas werift_ice gives them as members of their own; both must use the credentials passed to
// turnserver with --user.
std::string Coturn::ice_servers()
{
    return std::string("stun:") + kAddress + ":3478,turn://" + kUser + ":" + kPassword + "@" + kAddress + ":3478";
}

nlohmann::json Coturn::werift_ice()
{
    return nlohmann::json::array({
        {{"urls", std::string("stun:") + kAddress + ":3478"}},
        {{"urls", std::string("turn:") + kAddress + ":3478"}, {"username", kUser}, {"credential", kPassword}},
    });
}

} // namespace qel_common::testing

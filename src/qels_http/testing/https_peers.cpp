/*
 * Builds the peers the HTTP client tests talk to: certificates made with openssl, then scripted
 * servers and proxies that run as child processes owned by PeerProcess. Order matters, because a
 * CA must exist before the leaves it signs, and a leaf before the server or stunnel that loads it.
 * Scripted servers report their port on stdout, while proxies are given a port picked beforehand
 * and polled until they accept connections. Tests learn what arrived from the logs that the
 * scripted servers and tinyproxy write.
 */
#include "https_peers.h"

#include "peers.h"
#include "trust_store.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace libtarnwick::qels_http::testing {

namespace fs = std::filesystem;

PeerProcess::PeerProcess(const std::vector<std::string>& argv, bool read_port)
{
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // A process group of its own lets the destructor kill the peer's children too.
        setpgid(0, 0);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const auto& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit ends the child without running the test process's
        // exit handlers or flushing its copied buffers.
        _exit(127);
    }
    // If the parent kept this write end, the read below would never see end of file when the peer
    // exits without printing a line.
    close(out[1]);
    if (read_port) {
        std::string line;
        char c = 0;
        // Reads byte by byte up to the newline, so "40123\n" gives 40123. A peer that exits first
        // leaves the line empty, which gives port 0 and a test failure.
        while (read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        port_ = std::atoi(line.c_str());
        EXPECT_GT(port_, 0) << argv[0] << " printed no port";
    }
    close(out[0]);
}

PeerProcess::~PeerProcess()
{
    // pid_ is -1 when pipe or fork failed, and kill(-1) would signal every process the user may
    // signal.
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        // Covers a child that has not reached setpgid yet, when its group does not exist.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::string missing_peer(const std::string& program, const std::string& package)
{
    if (qel_common::testing::find_on_path(program).empty() && !fs::exists(program)) {
        return program + " is missing: install the Debian package " + package + " (scripts/install-deps)";
    }
    return {};
}

namespace {

// A failed ASSERT returns from run only: the test is marked failed, but the caller carries on.
void run(std::vector<std::string> argv)
{
    argv[0] = qel_common::testing::find_on_path(argv[0]);
    const auto out = qel_common::testing::run_command(argv);
    ASSERT_EQ(out.exit_code, 0) << argv[0] << " " << argv[1] << " failed";
}

} // namespace

fs::path make_ca(const fs::path& dir, const std::string& name)
{
    EXPECT_EQ(missing_peer("openssl", "openssl"), "");
    const auto base = (dir / name).string();
    run({"openssl",
         "req",
         "-x509",
         "-newkey",
         "ec",
         "-pkeyopt",
         "ec_paramgen_curve:prime256v1",
         "-nodes",
         "-keyout",
         base + ".key",
         "-out",
         base + ".crt",
         "-days",
         "2",
         "-subj",
         "/CN=" + name,
         "-addext",
         "basicConstraints=critical,CA:TRUE",
         "-addext",
         "keyUsage=critical,keyCertSign,cRLSign"});
    return base + ".crt";
}

void issue_certificate(const fs::path& dir, const std::string& ca_name, const std::string& name,
                       const std::string& alt_names)
{
    const auto base = (dir / name).string();
    const auto ca = (dir / ca_name).string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // openssl reads it in the signing step.
    std::ofstream(base + ".ext") << "subjectAltName=" << alt_names << "\nbasicConstraints=CA:FALSE\n";
    run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         base + ".key", "-out", base + ".csr", "-subj", "/CN=" + name});
    run({"openssl", "x509", "-req", "-in", base + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key", "-CAcreateserial",
         "-out", base + ".crt", "-days", "2", "-extfile", base + ".ext"});
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Numbers the servers of this process so that no two share a request log.
std::atomic<int> g_servers{0};

int free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0, so the kernel picks an unused port and getsockname reads it back. The
    // socket is then closed so that the peer can bind the port itself.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Waits until something listens on the port (the peer has started).
void await_listener(int port)
{
    // Up to 500 tries with 10 ms pauses, about 5 seconds, each on a new socket. Running out
    // records a test failure and returns normally.
    for (int i = 0; i < 500; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "nothing listens on port " << port;
}

} // namespace

ScriptedServer::ScriptedServer(const fs::path& dir, const std::string& certificate_name)
    : log_(dir / ("requests-" + std::to_string(getpid()) + "-" + std::to_string(++g_servers) + ".jsonl"))
{
    EXPECT_EQ(missing_peer(std::string(qel_common::testing::kDebianPython), "python3"), "");
    EXPECT_EQ(missing_peer("zstd", "zstd"), "");
    std::vector<std::string> argv = {
        std::string(qel_common::testing::kDebianPython),
        (qel_common::testing::source_dir() / "src/qels_http/testing/scripted_https_server.py").string(), log_.string()};
    if (!certificate_name.empty()) {
        argv.push_back((dir / (certificate_name + ".crt")).string());
        argv.push_back((dir / (certificate_name + ".key")).string());
    }
    process_ = std::make_unique<PeerProcess>(argv, true);
}

// Reads the whole log again on each call, one JSON value per line. Without a file the result is
// empty; a line that is not JSON makes parse throw.
std::vector<nlohmann::json> ScriptedServer::requests() const
{
    std::vector<nlohmann::json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
        out.push_back(nlohmann::json::parse(line));
    }
    return out;
}

Pki::Pki(const fs::path& dir)
    : dir_(dir)
{
    fs::create_directories(dir);
    make_ca(dir, "ca_p");
    make_ca(dir, "ca_s");
    make_ca(dir, "ca_u");
    issue_certificate(dir, "ca_p", "p_leaf", "DNS:localhost,IP:127.0.0.1");
    issue_certificate(dir, "ca_s", "s_leaf", "DNS:localhost,IP:127.0.0.1");
    issue_certificate(dir, "ca_u", "u_leaf", "DNS:localhost,IP:127.0.0.1");
    // Both chain to ca_p, so under PortableTls it is the host name that decides whether they are
    // accepted.
    issue_certificate(dir, "ca_p", "wrong_name", "DNS:other.example");
    issue_certificate(dir, "ca_p", "ip_only", "IP:127.0.0.1");
}

void Pki::install_trust() const
{
    // Portable trust is handed over as PEM text read now, system trust as a path, so ca_s.crt must
    // still exist when it is loaded. The lambdas hold copies and do not depend on this object.
    const auto portable = read_text(dir_ / "ca_p.crt");
    const auto system = (dir_ / "ca_s.crt").string();
    set_trust_sources(
        {[system] { return system; }, [portable]() -> qel_common::Result<std::string> { return portable; }});
}

// Members are built in their declared order, so pki has written the certificates before the first
// server loads one.
Peers::Peers(const fs::path& dir)
    : pki(dir)
    , p_leaf(dir, "p_leaf")
    , s_leaf(dir, "s_leaf")
    , u_leaf(dir, "u_leaf")
    , wrong_name(dir, "wrong_name")
    , ip_only(dir, "ip_only")
    , plain(dir)
{}

std::string https_url(const ScriptedServer& server, const std::string& host, const std::string& path)
{
    return "https://" + host + ":" + std::to_string(server.port()) + path;
}

Proxies::Proxies(const fs::path& dir, const std::string& name, bool basic_auth)
    : tinyproxy_log(dir / (name + "-tinyproxy.log"))
    , tinyproxy_port(free_port())
    , stunnel_port(free_port())
    , socks_port(free_port())
{
    EXPECT_EQ(missing_peer("tinyproxy", "tinyproxy"), "");
    EXPECT_EQ(missing_peer("stunnel4", "stunnel4"), "");
    EXPECT_EQ(missing_peer("microsocks", "microsocks"), "");
    const auto tinyproxy_conf = dir / (name + "-tinyproxy.conf");
    // Only tinyproxy follows basic_auth. forwarded() needs a LogLevel that lets request lines into
    // the log.
    std::ofstream(tinyproxy_conf) << "Port " << tinyproxy_port << "\nListen 127.0.0.1\nTimeout 60\nLogFile \""
                                  << tinyproxy_log.string() << "\"\nLogLevel Connect\nMaxClients 20\n"
                                  << (basic_auth ? "BasicAuth user pa55\n" : "");
    tinyproxy = std::make_unique<PeerProcess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", tinyproxy_conf.string()}, false);
    const auto stunnel_conf = dir / (name + "-stunnel.conf");
    // stunnel ends the TLS and passes the plain stream to tinyproxy, so requests to the HTTPS
    // proxy show up in forwarded() as well.
    std::ofstream(stunnel_conf) << "foreground = yes\npid =\ndebug = 0\n[proxy]\naccept = 127.0.0.1:" << stunnel_port
                                << "\nconnect = 127.0.0.1:" << tinyproxy_port
                                << "\ncert = " << (dir / "p_leaf.crt").string()
                                << "\nkey = " << (dir / "p_leaf.key").string() << "\n";
    stunnel = std::make_unique<PeerProcess>(std::vector<std::string>{"stunnel4", stunnel_conf.string()}, false);
    socks =
        std::make_unique<PeerProcess>(std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p",
                                                               std::to_string(socks_port), "-u", "user", "-P", "pa55"},
                                      false);
    // The proxies do not report a port, so wait here; tests can then connect as soon as the
    // constructor returns.
    await_listener(tinyproxy_port);
    await_listener(stunnel_port);
    await_listener(socks_port);
}

// Counts request lines since tinyproxy started, so callers compare two readings. A CONNECT is one
// request, whatever then passes through the tunnel.
std::size_t Proxies::forwarded() const
{
    std::size_t count = 0;
    std::ifstream in(tinyproxy_log);
    for (std::string line; std::getline(in, line);) {
        count += line.find("Request (file descriptor") != std::string::npos ? 1 : 0;
    }
    return count;
}

} // namespace libtarnwick::qels_http::testing

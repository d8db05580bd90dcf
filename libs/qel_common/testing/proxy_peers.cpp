/*
 * Launches real proxies and TLS servers for tests, all by one route. Each starter picks a free
 * port, writes that port into a configuration file or a command line, and passes the command to
 * start(), which checks that the program exists, launches it and waits for the port. The returned
 * Peer owns the running process, so the server is meant to be used while that Peer is kept. The
 * scratch folder must already exist, since writing a file there does not create it.
 */
#include "proxy_peers.h"

#include "peers.h"

#include <fstream>

namespace qel_common::testing {

namespace {

// Leaves the Peer in one of two states: process set and failure empty, or process null and failure
// filled in. The first element of argv must be a full path, because missing_program tests it as
// given and does not search PATH.
Peer start(std::vector<std::string> argv, std::string_view package, const std::filesystem::path& log,
           const std::string& host, std::uint16_t port)
{
    Peer peer;
    peer.port = port;
    peer.failure = missing_program(argv.front(), package);
    if (!peer.failure.empty()) {
        return peer;
    }
    peer.process = std::make_unique<ServerProcess>(argv, log);
    // Waiting here keeps a test's first connection from racing the program's startup.
    if (!peer.process->wait_for_port(host, port)) {
        // The log text is obtained through the process object, so the message is built before that
        // object is reset.
        peer.failure =
            argv.front() + " (Debian package " + std::string(package) + ") did not start: " + peer.process->log();
        peer.process.reset();
    }
    return peer;
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the text is
    // written out before the program that reads it starts. An existing file is replaced.
    std::ofstream(path) << text;
}

} // namespace

Peer start_tinyproxy(const std::filesystem::path& scratch, const std::string& host,
                     const std::optional<Credentials>& basic_auth)
{
    const bool ipv6 = host.find(':') != std::string::npos;
    const auto port = free_port(ipv6);
    std::string config =
        "Port " + std::to_string(port) + "\nListen " + host + "\nTimeout 60\nMaxClients 20\nLogLevel Info\n";
    if (basic_auth) {
        config += "BasicAuth " + basic_auth->username + " " + basic_auth->password + "\n";
    }
    // The port in the file name lets several instances share one scratch folder.
    const auto path = scratch / ("tinyproxy-" + std::to_string(port) + ".conf");
    write_file(path, config);
    // The -d option keeps tinyproxy in the foreground, so the process launched here is the server
    // itself and not a parent that exits at once.
    return start({"/usr/bin/tinyproxy", "-d", "-c", path.string()}, "tinyproxy",
                 scratch / ("tinyproxy-" + std::to_string(port) + ".log"), host, port);
}

Peer start_squid(const std::filesystem::path& scratch)
{
    const auto port = free_port();
    const auto dir = scratch.string();
    // The pid file, cache log and core folder are moved into scratch, away from system folders
    // that usually need root. A shutdown lifetime of zero stops squid from waiting for open
    // clients when it is told to end. These file names are fixed, so two instances need separate
    // scratch folders.
    const std::string config = "http_port 127.0.0.1:" + std::to_string(port) +
                               "\nhttp_access allow all\npid_filename " + dir + "/squid.pid\ncache_log " + dir +
                               "/squid-cache.log\naccess_log none\ncache deny all\ncoredump_dir " + dir +
                               "\nshutdown_lifetime 0 seconds\n";
    write_file(scratch / "squid.conf", config);
    return start({"/usr/sbin/squid", "-N", "-f", (scratch / "squid.conf").string()}, "squid", scratch / "squid.log",
                 "127.0.0.1", port);
}

Peer start_microsocks(const std::filesystem::path& scratch, const std::optional<Credentials>& auth)
{
    const auto port = free_port();
    std::vector<std::string> argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
    // Username and password go in together; without them microsocks asks for no authentication.
    if (auth) {
        argv.insert(argv.end(), {"-u", auth->username, "-P", auth->password});
    }
    return start(argv, "microsocks", scratch / ("microsocks-" + std::to_string(port) + ".log"), "127.0.0.1", port);
}

Peer start_dante(const std::filesystem::path& scratch)
{
    const auto port = free_port();
    // Dante refuses what no rule passes, and it checks twice: the client rule admits the TCP
    // connection, the socks rule the request made over it. Both are needed.
    const std::string config = "logoutput: " + (scratch / "danted-messages.log").string() +
                               "\ninternal: 127.0.0.1 port = " + std::to_string(port) +
                               "\nexternal: 127.0.0.1\nsocksmethod: none\nclientmethod: none\n"
                               "user.privileged: root\nuser.unprivileged: nobody\n"
                               "client pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n"
                               "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 }\n";
    write_file(scratch / "danted.conf", config);
    return start(
        {"/usr/sbin/danted", "-f", (scratch / "danted.conf").string(), "-p", (scratch / "danted.pid").string()},
        "dante-server", scratch / "danted.log", "127.0.0.1", port);
}

Peer start_stunnel(const std::filesystem::path& scratch, const std::filesystem::path& certificate,
                   const std::filesystem::path& key, std::uint16_t backend)
{
    const auto port = free_port();
    // Options before [https] are global, those after it belong to that service, so the order
    // matters. The empty pid value means no pid file is written.
    const std::string config = "foreground = yes\npid =\n[https]\naccept = 127.0.0.1:" + std::to_string(port) +
                               "\nconnect = 127.0.0.1:" + std::to_string(backend) + "\ncert = " + certificate.string() +
                               "\nkey = " + key.string() + "\n";
    const auto path = scratch / ("stunnel-" + std::to_string(port) + ".conf");
    write_file(path, config);
    return start({"/usr/bin/stunnel4", path.string()}, "stunnel4",
                 scratch / ("stunnel-" + std::to_string(port) + ".log"), "127.0.0.1", port);
}

Peer start_openssl_server(const std::filesystem::path& scratch, const std::filesystem::path& certificate,
                          const std::filesystem::path& key)
{
    const auto port = free_port();
    // With -www the server answers a request with a status page of its own, so no backend is
    // needed.
    return start({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                  certificate.string(), "-key", key.string(), "-www", "-quiet"},
                 "openssl", scratch / ("s_server-" + std::to_string(port) + ".log"), "127.0.0.1", port);
}

Peer start_gnutls_server(const std::filesystem::path& scratch, const std::filesystem::path& certificate,
                         const std::filesystem::path& key)
{
    const auto port = free_port();
    return start({"/usr/bin/gnutls-serv", "--port", std::to_string(port), "--x509certfile", certificate.string(),
                  "--x509keyfile", key.string()},
                 "gnutls-bin", scratch / ("gnutls-serv-" + std::to_string(port) + ".log"), "127.0.0.1", port);
}

} // namespace qel_common::testing

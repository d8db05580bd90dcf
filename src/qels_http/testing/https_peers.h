#pragma once

// Peers of the HTTP client tests, started on loopback and stopped with the test: test CAs and
// certificates made per run with the openssl tool, and the scripted HTTP(S) server (Debian's
// python3). A missing program fails the test naming its package.

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace libtarnwick::qels_http::testing {

// A child process, killed (with its process group) and reaped when this goes.
class PeerProcess
{
public:
    // Starts argv; with `read_port` its first line of output is the port it listens on.
    PeerProcess(const std::vector<std::string>& argv, bool read_port);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A CA: <dir>/<name>.crt and .key.
std::filesystem::path make_ca(const std::filesystem::path& dir, const std::string& name);
// A leaf signed by the CA `ca_name`, with these subject alternative names ("DNS:localhost,IP:127.0.0.1").
void issue_certificate(const std::filesystem::path& dir, const std::string& ca_name, const std::string& name,
                       const std::string& alt_names);

std::string read_text(const std::filesystem::path& path);

// The scripted server (scripted_https_server.py); plain HTTP without a certificate name.
class ScriptedServer
{
public:
    ScriptedServer(const std::filesystem::path& dir, const std::string& certificate_name = "");
    int port() const { return process_->port(); }
    // The requests it received, oldest first.
    std::vector<nlohmann::json> requests() const;

private:
    std::filesystem::path log_;
    std::unique_ptr<PeerProcess> process_;
};

// Split stores: CA-P is trusted only by PortableTls, CA-S only by SystemTls; CA-U by neither.
// Leaves: p_leaf, s_leaf, u_leaf (localhost and 127.0.0.1), wrong_name (other.example) and
// ip_only (127.0.0.1 only, by CA-P).
class Pki
{
public:
    explicit Pki(const std::filesystem::path& dir);
    const std::filesystem::path& dir() const { return dir_; }
    // PortableTls trusts CA-P, SystemTls CA-S.
    void install_trust() const;

private:
    std::filesystem::path dir_;
};

// The PKI and one server per leaf, plus a plain HTTP one; made once per test suite.
struct Peers
{
    explicit Peers(const std::filesystem::path& dir);
    Pki pki;
    ScriptedServer p_leaf, s_leaf, u_leaf, wrong_name, ip_only, plain;
};

// "https://" + host + ":" + port + path.
std::string https_url(const ScriptedServer& server, const std::string& host = "localhost",
                      const std::string& path = "/x");

// tinyproxy (HTTP, optionally with Basic credentials "user" / "pa55"), stunnel in front of it as
// the HTTPS proxy (p_leaf's certificate, by CA-P), microsocks (SOCKS5 with the same credentials).
struct Proxies
{
    Proxies(const std::filesystem::path& dir, const std::string& name, bool basic_auth);
    // Requests tinyproxy forwarded.
    std::size_t forwarded() const;

    std::filesystem::path tinyproxy_log;
    int tinyproxy_port, stunnel_port, socks_port;
    std::unique_ptr<PeerProcess> tinyproxy, stunnel, socks;
};

// Empty when the program is there, else the message naming the package.
std::string missing_peer(const std::string& program, const std::string& package);

} // namespace libtarnwick::qels_http::testing

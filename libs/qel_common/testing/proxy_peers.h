#pragma once

// Real proxies and TLS servers from Debian, started on loopback with a configuration written
// into the test's scratch folder. Each start fails the calling test, naming the package, when
// the program is missing or does not come up.

#include "server_process.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qel_common::testing {

struct Peer
{
    std::unique_ptr<ServerProcess> process;
    std::uint16_t port = 0;
    // Empty when it runs; else why not.
    std::string failure;
};

struct Credentials
{
    std::string username;
    std::string password;
};

// tinyproxy on host ("127.0.0.1" or "::1"), with BasicAuth when credentials are given.
Peer start_tinyproxy(const std::filesystem::path& scratch, const std::string& host,
                     const std::optional<Credentials>& basic_auth = std::nullopt);
Peer start_squid(const std::filesystem::path& scratch);
Peer start_microsocks(const std::filesystem::path& scratch, const std::optional<Credentials>& auth = std::nullopt);
// dante with socksmethod none: it picks "no authentication" even when a password is offered.
Peer start_dante(const std::filesystem::path& scratch);
// stunnel accepting TLS on loopback with the given certificate, forwarding to 127.0.0.1:backend.
Peer start_stunnel(const std::filesystem::path& scratch, const std::filesystem::path& certificate,
                   const std::filesystem::path& key, std::uint16_t backend);
Peer start_openssl_server(const std::filesystem::path& scratch, const std::filesystem::path& certificate,
                          const std::filesystem::path& key);
Peer start_gnutls_server(const std::filesystem::path& scratch, const std::filesystem::path& certificate,
                         const std::filesystem::path& key);

} // namespace qel_common::testing

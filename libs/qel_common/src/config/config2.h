#pragma once

// The network record: what the device learns or is told about the network, its stored proxy
// and its stored settings options. One process-wide copy lives behind `config2_global`; the
// settings-sync IPC copies and replaces it whole.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace qel_common::config {

// Proxy settings stored by the user. `password` is plain in memory and sealed in the file.
struct Socks5Server
{
    std::string proxy;
    std::string username;
    std::string password;

    bool operator==(const Socks5Server&) const = default;
};

// Field order is the file's key order and the IPC form's member order.
struct Config2
{
    std::string rendezvous_server;
    std::int32_t nat_type = 0;
    std::int32_t serial = 0;
    // Plain in memory, sealed in the file.
    std::string unlock_pin;
    // The sealed trusted-device list, kept sealed in memory too.
    std::string trusted_devices;
    std::optional<Socks5Server> socks;
    std::map<std::string, std::string> options;

    bool operator==(const Config2&) const = default;
};

} // namespace qel_common::config

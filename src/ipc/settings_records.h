#pragma once

// The settings records that travel in SyncConfig, Socks and SocksWs, member for member as the
// store holds them. They carry key pair, password storage and salt: no printer, no formatter.

#include "byte_block.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace libtarnwick::ipc {

struct Socks5Server
{
    std::string proxy;
    std::string username;
    std::string password;

    bool operator==(const Socks5Server&) const = default;
};

struct Config
{
    std::string id;
    std::string enc_id;
    std::string password;
    std::string salt;
    std::pair<Bytes, Bytes> key_pair; // secret key, public key
    bool key_confirmed = false;
    std::map<std::string, bool> keys_confirmed;

    bool operator==(const Config&) const = default;
};

struct Config2
{
    std::string rendezvous_server;
    std::int32_t nat_type = 0;
    std::int32_t serial = 0;
    std::string unlock_pin;
    std::string trusted_devices;
    std::optional<Socks5Server> socks;
    std::map<std::string, std::string> options;

    bool operator==(const Config2&) const = default;
};

} // namespace libtarnwick::ipc

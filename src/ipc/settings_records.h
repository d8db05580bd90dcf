#pragma once

// The settings records that travel in SyncConfig, Socks and SocksWs, as the store holds them.
// They carry key pair, password storage and salt: no printer, no formatter.

#include "config/config2.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace libtarnwick::ipc {

using qel_common::config::Config2;
using qel_common::config::Socks5Server;

// Stand-in for the store's identity record until it lands, member for member the same.
struct KeyPair
{
    std::vector<std::uint8_t> secret_key;
    std::vector<std::uint8_t> public_key;

    bool operator==(const KeyPair&) const = default;
};

struct Config
{
    std::string id;
    std::string enc_id;
    std::string password;
    std::string salt;
    KeyPair key_pair;
    bool key_confirmed = false;
    std::map<std::string, bool> keys_confirmed;

    bool operator==(const Config&) const = default;
};

} // namespace libtarnwick::ipc

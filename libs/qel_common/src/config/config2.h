#pragma once

// The network record: what the device learns or is told about the network, its stored proxy
// and its stored settings options. One process-wide copy lives behind `config2_global`; the
// settings-sync IPC copies and replaces it whole.

#include <cstdint>
#include <functional>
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

// The file as it is, secrets still sealed; defaults when it is missing or unreadable.
Config2 config2_load();
// Seals the secrets of a copy (an unchanged secret keeps its stored text) and writes it;
// failures are logged.
void config2_store(const Config2& record);

Config2 config2_get();
// Calls `read` with the record under the shared lock, as config_read does.
void config2_read(const std::function<void(const Config2&)>& read);
// False, without a write, when the record equals the current one.
bool config2_set(Config2 record);

std::int32_t get_nat_type();
void set_nat_type(std::int32_t nat_type);
// The stored serial, but 3 whenever it is below 4.
std::int32_t get_serial();
void set_serial(std::int32_t serial);
// "" while the PIN is disabled.
std::string get_unlock_pin();
// Ignored while the PIN is disabled; refuses (logged) a PIN longer than 128 characters.
void set_unlock_pin(std::string pin);

} // namespace qel_common::config

#pragma once

// The identity record: the device ID, its Ed25519 key pair, the stored permanent password and
// salt, and the key-confirmation flags. One process-wide copy (`config_global`), loaded and
// repaired on first use, written back whole whenever a setter changes it. Lock order:
// `config_global` before `key_pair_cache`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::config {

// libsodium's layout: 64-byte secret key (seed and public key), 32-byte public key.
struct KeyPair
{
    std::vector<std::uint8_t> secret_key;
    std::vector<std::uint8_t> public_key;

    bool operator==(const KeyPair&) const = default;
};

// Field order is the IPC form's member order; the file leaves `id` out (it holds `enc_id`).
struct Config
{
    // Valid when nine ASCII digits, the first not "0". In memory only.
    std::string id;
    // The ID sealed in the "00" form.
    std::string enc_id;
    // The permanent-password storage.
    std::string password;
    std::string salt;
    KeyPair key_pair;
    bool key_confirmed = false;
    std::map<std::string, bool> keys_confirmed;

    bool operator==(const Config&) const = default;
};

// The file as it is, with no repair; defaults when it is missing or unreadable.
Config config_load();
// Seals the secrets of a copy and writes it; failures are logged.
void config_store(const Config& record);

Config config_get();
// Calls `read` with the record under the shared lock: a reader that only looks (the settings-sync
// answer writes it out) copies nothing.
void config_read(const std::function<void(const Config&)>& read);
// False, without a write, when the record equals the current one.
bool config_set(Config record);

std::string get_id();
// Refuses (logged) an ID longer than 128 characters.
void set_id(std::string id);
bool get_key_confirmed();
void set_key_confirmed(bool confirmed);

// From the cache, the file, or newly made; a new pair is stored by a detached thread.
KeyPair get_key_pair();
// Waits until every key-pair store thread has finished; false on time-out.
bool wait_for_key_pair_stores(std::chrono::milliseconds timeout);
// The key pair for the machine key's fallback: the cache, else the file's pair (then cached).
std::optional<KeyPair> key_pair_for_machine_key();

bool is_valid_id(std::string_view id);
// From the host name (when "allow-hostname-as-id" is "Y") or the first MAC address.
std::optional<std::string> auto_id();
std::optional<std::string> generate_numeric_id();
std::string random_numeric_id();

} // namespace qel_common::config

#pragma once

// Stored secrets. A secret is kept in the "00" form: "00" + base64 of a secret box sealed under
// the machine key. The machine key comes from the machine UID, so a settings file copied to
// another machine does not open there; it obscures the secrets, it does not protect them from
// anyone who can read this machine's UUID. The "01" form holds the permanent-password hash.

#include "result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::config {
struct Config;
}

namespace qel_common::password_security {

// The limit of the records' secret fields (ID, PIN, passwords).
inline constexpr std::size_t kSecretMaxChars = 128;

using Bytes = std::vector<std::uint8_t>;

// Encrypting gives the current box (version 1, nonce, sealed bytes); decrypting also opens the
// legacy zero-nonce box, and boxes sealed under the public-key fallback.
std::optional<Bytes> machine_key_crypt(std::span<const std::uint8_t> data, bool encrypt);

struct OpenedSecret
{
    std::string value;
    // The text was in the "00" form and opened.
    bool decrypted = false;
    // A plain value the next store should seal.
    bool needs_store = false;

    bool operator==(const OpenedSecret&) const = default;
};

OpenedSecret decrypt_secret_text(std::string_view text);

// The "00" form of the text; "" for ""; the text itself when it is a sealed text that did not
// open on this machine ("Duplicate encryption!"). Nothing when it is longer than `max_chars`
// characters: refused and logged with the field's name, the caller keeps what it stored.
std::optional<std::string> encrypt_secret_text(std::string_view text, std::size_t max_chars, std::string_view field);

// The text to store for the plain value `plain` when `stored` was stored last time: `stored`
// itself when it opens to `plain`, else a fresh seal; `stored` when `plain` is refused.
std::string reuse_or_encrypt_secret(std::string_view plain, std::string_view stored, std::string_view field);

struct OpenedHash
{
    std::string text;
    bool opened = false;

    bool operator==(const OpenedHash&) const = default;
};

OpenedHash decrypt_hash_storage(std::string_view text);

// The 32-byte digest inside a "01" hash storage.
std::optional<std::array<std::uint8_t, 32>> password_hash_from_storage(std::string_view storage);

// May replace a legacy sealed `password` of the record by its plain text.
Result<void> check_password_hash_storage(config::Config& record);

// Unicode scalar values of a UTF-8 text.
std::size_t char_count(std::string_view text);

// "Refusing to store FIELD: longer than LIMIT characters", at error level.
void log_refused_secret(std::string_view field, std::size_t limit);

} // namespace qel_common::password_security

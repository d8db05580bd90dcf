/*
 * Keeps the permanent password as a salted SHA-256 digest sealed under the machine key, and the
 * temporary password in a process-wide record that is not written to the config. Setting a
 * password digests it with the stored salt, seals the result, saves the config and empties the
 * trusted devices; a preset from the client settings counts only while nothing is stored. Readers
 * and writers of the config share global.lock, which must not be taken twice by one thread, so
 * helpers that lock are called only after the caller's own lock is released.
 */
#include "passwords.h"

#include "config/config_global.h"
#include "config/lazy_record.h"
#include "config/option_maps.h"
#include "config/option_scopes.h"
#include "config/trusted_devices.h"
#include "log.h"
#include "password_security/base64.h"
#include "password_security/secret_text.h"
#include "password_security/sodium_ready.h"
#include "process_state.h"

#include <sodium.h>

#include <mutex>
#include <shared_mutex>

namespace qel_common::config {
namespace {

namespace ps = password_security;

constexpr std::string_view kTarget = "qel_common::config";
constexpr std::string_view kStorageTarget = "qel_common::config::permanent_password";
constexpr std::size_t kDigestBytes = 32;

// A function-local static is built on first use, so the reset hook below can refer to it during
// static initialisation without depending on construction order.
LazyRecord<std::string>& lazy_temporary_password()
{
    static LazyRecord<std::string> instance;
    return instance;
}

// The constant exists for its initialiser, which registers the hook at start-up. After a reset the
// next reader gets a newly generated temporary password.
const bool kResetRegistered = process_state::register_reset([] { lazy_temporary_password().reset(); });

// "00" + base64 of exactly 32 bytes.
std::optional<std::vector<std::uint8_t>> digest_text(std::string_view text)
{
    if (text.size() < 2 || !text.starts_with("00")) {
        return std::nullopt;
    }
    auto digest = ps::base64_decode(text.substr(2));
    // The decoded length decides, not the text length: 31 and 32 bytes both encode to 44
    // characters.
    if (!digest || digest->size() != kDigestBytes) {
        return std::nullopt;
    }
    return digest;
}

// With a preset salt, the preset is itself a "00" digest text, so the password is digested with
// that salt and the 32 bytes are compared in constant time. Without a salt the preset is plain
// text. A salted preset of any other form matches nothing.
bool matches_preset(const std::string& password, const std::string& preset, const std::string& preset_salt)
{
    if (preset_salt.empty()) {
        return password == preset;
    }
    const auto want = digest_text(preset);
    if (!want) {
        return false;
    }
    const auto digest = password_salt_digest(password, preset_salt);
    return sodium_memcmp(digest.data(), want->data(), kDigestBytes) == 0;
}

std::string new_salt()
{
    return random_chars(kSaltChars, kPasswordChars);
}

// Tells whether a new salt would make the stored password uncheckable. Any text starting with "01"
// counts, even one that cannot be decoded; a "00" text counts only when it neither opens nor asks
// to be stored again. "p" or "hunter2" is a plain password.
bool looks_hashed(const std::string& password)
{
    if (ps::password_hash_from_storage(password) || (password.size() >= 2 && password.starts_with("01"))) {
        return true;
    }
    if (password.starts_with("00")) {
        const auto opened = ps::decrypt_secret_text(password);
        return !opened.decrypted && !opened.needs_store;
    }
    return false;
}

} // namespace

std::array<std::uint8_t, 32> password_salt_digest(std::string_view password, std::string_view salt)
{
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(salt.data()), salt.size());
    crypto_hash_sha256_final(&state, digest.data());
    // The hash state holds password bytes that were not yet a full block, so it is wiped before
    // the stack is reused.
    sodium_memzero(&state, sizeof state);
    return digest;
}

bool set_permanent_password_storage(const std::string& password)
{
    if (change_permanent_password_disabled()) {
        return false;
    }
    const auto [preset, preset_salt] = preset_password_and_salt();
    auto& global = config_global();
    // This lock ends with the block, because a shared lock cannot be upgraded and the unique lock
    // below would wait for it forever. Once a password is stored, the preset is sealed like any
    // other.
    if (!password.empty() && !preset.empty() && matches_preset(password, preset, preset_salt)) {
        std::shared_lock lock(global.lock);
        if (global.record.password.empty()) {
            // The preset stays in force.
            return true;
        }
    }
    std::unique_lock lock(global.lock);
    std::string storage;
    if (!password.empty()) {
        // An existing salt is kept across password changes. salt_or_generate would lock
        // global.lock again, hence the direct call to new_salt.
        if (global.record.salt.empty()) {
            global.record.salt = new_salt();
        }
        const auto digest = password_salt_digest(password, global.record.salt);
        const auto inner = "00" + ps::base64_encode(digest.data(), digest.size());
        const auto box = ps::machine_key_crypt(ps::Bytes(inner.begin(), inner.end()), true);
        if (!box) {
            log::error(kTarget, "Failed to compute permanent password storage; refusing update");
            return false;
        }
        storage = "01" + ps::base64_encode(box->data(), box->size());
    }
    // Sealing the same password twice gives different texts, so in practice this catches the
    // removal of a password that is not there: nothing is saved and the trusted devices stay.
    if (storage == global.record.password) {
        return true;
    }
    global.record.password = std::move(storage);
    // Both store calls run with global.lock held, so neither may take that lock.
    config_store(global.record);
    store_trusted_devices({});
    return true;
}

std::pair<std::string, std::string> get_permanent_password_storage_and_salt()
{
    auto& global = config_global();
    // One lock covers both copies, so the storage and salt belong together.
    std::shared_lock lock(global.lock);
    return {global.record.password, global.record.salt};
}

// The order of the tests matters. A decodable hash is usable only with its salt. A "01" text that
// opens to something else is an error, while one that does not open falls through and counts as a
// plain password. At the end only a "00" text that cannot be opened is refused.
bool is_valid_password_storage(std::string_view storage, bool salt_present)
{
    if (storage.empty()) {
        return false;
    }
    if (ps::password_hash_from_storage(storage)) {
        return salt_present;
    }
    if (storage.size() == 1) {
        return true;
    }
    if (storage.starts_with("01") && ps::decrypt_hash_storage(storage).opened) {
        log::error(kStorageTarget, "Permanent password storage looks current but cannot be decoded as a hash");
        return false;
    }
    const auto opened = ps::decrypt_secret_text(storage);
    if (opened.decrypted || opened.needs_store || !storage.starts_with("00")) {
        return true;
    }
    log::error(kStorageTarget, "Permanent password storage looks encrypted but cannot be decrypted");
    return false;
}

bool is_permanent_password_set()
{
    const auto [storage, salt] = get_permanent_password_storage_and_salt();
    // A stored password that is invalid gives false here; it does not fall back to the preset.
    if (!storage.empty()) {
        return is_valid_password_storage(storage, !salt.empty());
    }
    return is_preset_password_valid();
}

bool uses_preset_password()
{
    return get_permanent_password_storage_and_salt().first.empty() && is_preset_password_valid();
}

std::pair<std::string, std::string> preset_password_and_salt()
{
    // Both entries come from one snapshot, so a concurrent change cannot pair an old password with
    // a new salt. A missing key reads as empty.
    const auto values = preset_password_settings().snapshot();
    auto entry = [&](std::string_view key) {
        const auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    };
    return {entry("password"), entry("salt")};
}

bool is_preset_password_valid()
{
    const auto [preset, salt] = preset_password_and_salt();
    if (preset.empty()) {
        return false;
    }
    return salt.empty() || digest_text(preset).has_value();
}

std::string salt_or_generate()
{
    {
        auto& global = config_global();
        std::shared_lock lock(global.lock);
        if (!global.record.salt.empty()) {
            return global.record.salt;
        }
    }
    auto salt = new_salt();
    set_salt_checked(salt);
    return salt;
}

void set_salt_checked(const std::string& salt)
{
    auto& global = config_global();
    std::unique_lock lock(global.lock);
    auto& record = global.record;
    // Setting the same salt again succeeds quietly, even beside a hashed password.
    if (salt == record.salt) {
        return;
    }
    if (!record.password.empty() && looks_hashed(record.password)) {
        if (!record.salt.empty()) {
            log::error(kTarget, "Refusing to set salt because permanent password is hashed");
            return;
        }
        log::warn(kTarget, "Salt is empty but permanent password is hashed and salt is empty");
    }
    record.salt = salt;
    config_store(record);
}

std::string random_chars(std::size_t length, std::string_view alphabet)
{
    // The alphabet must not be empty, since its size is the divisor. The 32 password characters
    // divide 2^64 evenly, so each is equally likely; with ten digits, 0 to 5 each get one more of
    // the 2^64 values than 6 to 9.
    ps::ensure_sodium();
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint64_t r = 0;
        randombytes_buf(&r, sizeof r);
        text += alphabet[r % alphabet.size()];
    }
    return text;
}

std::string generate_temporary_password()
{
    const auto length_option = get_option("temporary-password-length");
    // The option is compared as text: "08" or "7" gives 6.
    const std::size_t length = length_option == "10" ? 10 : length_option == "8" ? 8 : 6;
    const bool numeric = get_option("allow-numeric-one-time-password") == "Y";
    return random_chars(length, numeric ? kNumericPasswordChars : kPasswordChars);
}

void update_temporary_password()
{
    // Generated before the lock is taken, so the options are not read while readers wait.
    auto fresh = generate_temporary_password();
    auto& global = lazy_temporary_password().get(generate_temporary_password);
    std::unique_lock lock(global.lock);
    global.record = std::move(fresh);
}

std::string temporary_password()
{
    auto& global = lazy_temporary_password().get(generate_temporary_password);
    std::shared_lock lock(global.lock);
    return global.record;
}

bool hide_cm_allowed()
{
    return get_option("approve-mode") == "password" && get_option("verification-method") == "use-permanent-password" &&
           get_option("allow-hide-cm") == "Y";
}

} // namespace qel_common::config

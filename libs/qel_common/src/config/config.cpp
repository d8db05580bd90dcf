/*
 * Keeps the configuration record in memory and writes it through to the settings file. The first
 * call of config_global loads the file, repairs or creates the ID and publishes the record; later
 * calls go straight to memory. Readers take the record's lock shared, setters take it exclusively
 * and hold it while storing, so file and memory change in the same order. The ID is plain in
 * memory but reaches the file only sealed, as enc_id. Functions that run under the lock must not
 * call config_get or a setter, because the lock is not recursive.
 */
#include "config.h"

#include "config_global.h"
#include "config_toml.h"
#include "log.h"
#include "password_security/secret_text.h"
#include "process_state.h"
#include "settings_file.h"

#include <atomic>
#include <mutex>

namespace qel_common::config {
namespace {

constexpr std::string_view kTarget = "qel_common::config";
constexpr int kAutoIdAttempts = 3;

namespace ps = password_security;

struct GlobalState
{
    ConfigGlobal global;
    // The first-use repair: a resettable flag, so that each test starts from the file again.
    std::mutex init_mutex;
    // Set only after the record is in place; the release store pairs with the acquire load in
    // config_global.
    std::atomic<bool> ready{false};
};

GlobalState& state()
{
    static GlobalState instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] {
    auto& s = state();
    // Takes init_mutex before the record's lock, the same order as config_global, so the two
    // cannot deadlock.
    std::lock_guard init(s.init_mutex);
    std::unique_lock lock(s.global.lock);
    s.global.record = Config{};
    s.ready = false;
});

std::string string_or_empty(const toml::table& document, std::string_view key)
{
    if (const auto* node = document.get(key); node != nullptr && node->is_string()) {
        return node->as_string()->get();
    }
    return {};
}

// A single element that is not an integer from 0 to 255 rejects the whole array, so 256 or -1
// gives nullopt. An empty array is valid and gives an empty vector.
std::optional<std::vector<std::uint8_t>> byte_array(const toml::node& node)
{
    const auto* array = node.as_array();
    if (array == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(array->size());
    for (const auto& element : *array) {
        const auto* integer = element.as_integer();
        if (integer == nullptr || integer->get() < 0 || integer->get() > 255) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(integer->get()));
    }
    return bytes;
}

// The secret key comes first and the public key second. If either is unusable both are dropped, so
// half a pair is never returned.
KeyPair read_key_pair(const toml::table& document)
{
    const auto* array = document.get_as<toml::array>("key_pair");
    if (array == nullptr || array->size() != 2) {
        return {};
    }
    auto secret_key = byte_array(*array->get(0));
    auto public_key = byte_array(*array->get(1));
    if (!secret_key || !public_key) {
        return {};
    }
    return {std::move(*secret_key), std::move(*public_key)};
}

std::map<std::string, bool> read_keys_confirmed(const toml::table& document)
{
    const auto* table = document.get_as<toml::table>("keys_confirmed");
    if (table == nullptr) {
        return {};
    }
    std::map<std::string, bool> flags;
    for (const auto& [key, value] : *table) {
        const auto* flag = value.as_boolean();
        // One value that is not a boolean discards all the flags, including those already read.
        if (flag == nullptr) {
            return {};
        }
        // The table iterates in key order, so each entry goes at the end.
        flags.emplace_hint(flags.end(), std::string(key.str()), flag->get());
    }
    return flags;
}

TomlArray bytes_value(const std::vector<std::uint8_t>& bytes)
{
    TomlArray array;
    array.reserve(bytes.size());
    for (const auto byte : bytes) {
        array.emplace_back(static_cast<std::int64_t>(byte));
    }
    return array;
}

void log_read_record(const Config& record)
{
    // Checked first so that the text is not built when tracing is off. Password, salt and key pair
    // are left out of it.
    if (!log::enabled(kTarget, log::Level::Trace)) {
        return;
    }
    std::string flags;
    for (const auto& [key, value] : record.keys_confirmed) {
        flags += (flags.empty() ? "" : ", ") + key + ": " + (value ? "true" : "false");
    }
    log::trace(kTarget, "Read config: id: " + record.id + ", enc_id: " + record.enc_id + ", key_confirmed: " +
                            (record.key_confirmed ? "true" : "false") + ", keys_confirmed: {" + flags + "}");
}

// Stores the record and returns the enc_id it wrote.
std::string store_sealed(const Config& record)
{
    // Works on a copy, since the plain ID is cleared before writing and the caller's record must
    // keep it.
    Config copy = record;
    if (auto checked = ps::check_password_hash_storage(copy); !checked) {
        log::error(kTarget,
                   "Clearing invalid permanent password storage before storing config: " + checked.error().text);
        copy.password.clear();
        copy.salt.clear();
    } else if (!copy.password.empty() && !ps::password_hash_from_storage(copy.password)) {
        // Reads the file again instead of calling config_get: callers such as set_id already hold
        // the record's lock.
        const auto stored = config_load();
        copy.password = ps::reuse_or_encrypt_secret(copy.password, stored.password, "password");
    }
    const auto enc = ps::decrypt_secret_text(copy.enc_id);
    // Sealing is repeated only when the present enc_id does not decrypt to this ID; otherwise the
    // old text is written again.
    if (!(enc.decrypted && enc.value == copy.id)) {
        // A refused ID keeps the enc_id the record holds.
        if (auto sealed = ps::encrypt_secret_text(copy.id, ps::kSecretMaxChars, "id")) {
            copy.enc_id = std::move(*sealed);
        }
    }
    copy.id.clear();
    store_settings_file("", write_config(copy));
    return copy.enc_id;
}

// Stores the record and keeps the sealed ID it wrote, so that later stores of the same ID write
// the same text.
void store_keeping_seal(Config& record)
{
    record.enc_id = store_sealed(record);
}

// Loads the record and settles its ID, trying the sealed form first, then a plain ID, then a new
// one. It runs inside config_global with init_mutex held, so nothing called from here may go back
// through config_global.
Config config_fixups()
{
    Config record = config_load();
    // A failed check is only logged here and the record stays as loaded; store_sealed repeats the
    // check and clears the password and salt it writes.
    if (auto checked = ps::check_password_hash_storage(record); !checked) {
        log::error(kTarget, "Failed to validate or decrypt permanent password storage: " + checked.error().text);
    }
    const auto enc = ps::decrypt_secret_text(record.enc_id);
    if (enc.decrypted) {
        record.id = enc.value;
        if (enc.needs_store) {
            store_keeping_seal(record);
        }
        return record;
    }
    if (record.enc_id.empty() && !record.id.empty()) {
        // A file of an older release holding the ID itself.
        const auto legacy = ps::decrypt_secret_text(record.id);
        // If the text does not decrypt, it is taken as the ID itself.
        if (legacy.decrypted) {
            record.id = legacy.value;
        }
        store_keeping_seal(record);
        return record;
    }
    // Reached when enc_id is present but cannot be decrypted, or when the file holds no ID at all.
    log::warn(kTarget, "ID is invalid, generating new one");
    for (int attempt = 0; attempt < kAutoIdAttempts; ++attempt) {
        if (auto id = auto_id()) {
            record.id = std::move(*id);
            store_keeping_seal(record);
            return record;
        }
        log::error(kTarget, "Failed to generate new id");
    }
    // After three failed attempts the record goes out without a new ID and nothing is written;
    // get_id then makes one when it is asked.
    return record;
}

} // namespace

ConfigGlobal& config_global()
{
    auto& s = state();
    if (!s.ready.load(std::memory_order_acquire)) {
        std::lock_guard init(s.init_mutex);
        // A second thread may have waited while the first did the loading, so the flag is tested
        // again. Relaxed order is enough because init_mutex is held.
        if (!s.ready.load(std::memory_order_relaxed)) {
            auto record = config_fixups();
            std::unique_lock lock(s.global.lock);
            s.global.record = std::move(record);
            s.ready.store(true, std::memory_order_release);
        }
    }
    return s.global;
}

// Entries that are missing or of the wrong type fall back one by one, and the document as a whole
// is never refused. A missing key_confirmed leaves the value the record already had.
bool read_config(const toml::table& document, Config& record)
{
    record.id = string_or_empty(document, "id");
    record.enc_id = string_or_empty(document, "enc_id");
    record.password = string_or_empty(document, "password");
    record.salt = string_or_empty(document, "salt");
    record.key_pair = read_key_pair(document);
    if (const auto* flag = document.get_as<bool>("key_confirmed")) {
        record.key_confirmed = flag->get();
    }
    record.keys_confirmed = read_keys_confirmed(document);
    return true;
}

// Leaves out the plain ID, although read_config still accepts one from a file.
TomlTable write_config(const Config& record)
{
    TomlTable document;
    document.add("enc_id", record.enc_id);
    document.add("password", record.password);
    document.add("salt", record.salt);
    document.add("key_pair",
                 TomlArray{bytes_value(record.key_pair.secret_key), bytes_value(record.key_pair.public_key)});
    document.add("key_confirmed", record.key_confirmed);
    TomlTable flags;
    for (const auto& [key, value] : record.keys_confirmed) {
        flags.add(key, value);
    }
    document.add("keys_confirmed", std::move(flags));
    return document;
}

Config config_load()
{
    auto record = load_settings_file<Config>("", read_config);
    log_read_record(record);
    return record;
}

void config_store(const Config& record)
{
    (void)store_sealed(record);
}

Config config_get()
{
    auto& global = config_global();
    std::shared_lock lock(global.lock);
    return global.record;
}

// Spares the copy that config_get makes. The callback runs under the shared lock, so it must not
// call a setter, which would wait for that same lock, and a reference to the record must not
// outlive the call.
void config_read(const std::function<void(const Config&)>& read)
{
    auto& global = config_global();
    std::shared_lock lock(global.lock);
    read(global.record);
}

// Returns false, without writing the file, when the record equals the present one.
bool config_set(Config record)
{
    KeyPair pair;
    {
        auto& global = config_global();
        std::unique_lock lock(global.lock);
        if (record == global.record) {
            return false;
        }
        global.record = std::move(record);
        config_store(global.record);
        // Copied under the lock so that the cached key pair can be dealt with after the lock is
        // released.
        pair = global.record.key_pair;
    }
    drop_cached_key_pair_unless(pair);
    return true;
}

std::string get_id()
{
    std::string old;
    {
        auto& global = config_global();
        std::shared_lock lock(global.lock);
        // Copied out in its own scope, because set_id below needs the lock exclusively.
        old = global.record.id;
    }
    if (is_valid_id(old)) {
        return old;
    }
    auto made = auto_id();
    // Falls back to a random ID when auto_id fails or gives one that is_valid_id rejects.
    std::string id = made && is_valid_id(*made) ? std::move(*made) : random_numeric_id();
    if (!old.empty()) {
        log::info(kTarget, "id " + old + " is not nine digits, replaced by " + id);
        set_id(id);
        // Confirmations belonged to the replaced ID. A first ID takes the other branch and leaves
        // them alone.
        set_key_confirmed(false);
    } else {
        set_id(id);
    }
    return id;
}

void set_id(std::string id)
{
    // The limit counts characters, not bytes. An ID that is too long is logged and the present one
    // stays.
    if (ps::char_count(id) > ps::kSecretMaxChars) {
        ps::log_refused_secret("id", ps::kSecretMaxChars);
        return;
    }
    auto& global = config_global();
    std::unique_lock lock(global.lock);
    if (global.record.id == id) {
        return;
    }
    global.record.id = std::move(id);
    store_keeping_seal(global.record);
}

bool get_key_confirmed()
{
    auto& global = config_global();
    std::shared_lock lock(global.lock);
    return global.record.key_confirmed;
}

void set_key_confirmed(bool confirmed)
{
    auto& global = config_global();
    std::unique_lock lock(global.lock);
    if (global.record.key_confirmed == confirmed) {
        return;
    }
    global.record.key_confirmed = confirmed;
    // Withdrawing the confirmation also clears the flags in keys_confirmed; granting it leaves
    // them as they are.
    if (!confirmed) {
        global.record.keys_confirmed.clear();
    }
    store_keeping_seal(global.record);
}

// Writes the file on every call, even when the pair is the one already held.
void adopt_key_pair(const KeyPair& pair)
{
    auto& global = config_global();
    std::unique_lock lock(global.lock);
    global.record.key_pair = pair;
    store_keeping_seal(global.record);
}

} // namespace qel_common::config

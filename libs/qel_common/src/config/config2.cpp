/*
 * Keeps the network record in memory for the whole process and writes it back whole, with the
 * proxy password and the PIN sealed, whenever a setter changes it. First use loads the file and
 * opens both secrets; getters then copy under the shared lock, while setters compare, change and
 * store under the exclusive one. A store has to learn the sealed texts of the previous store
 * before it overwrites the file, because an unchanged secret keeps its text. After a write that
 * took effect, the new texts are remembered together with the file's identity.
 */
#include "config2.h"

#include "config2_global.h"
#include "config2_toml.h"
#include "option_maps.h"
#include "password_security/secret_text.h"
#include "process_state.h"
#include "settings_file.h"
#include "settings_paths.h"
#include "toml_fields.h"

#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace qel_common::config {
namespace {

namespace ps = password_security;

// Selects the network file in the shared path, load and store helpers; the identity record uses
// the same helpers with an empty suffix.
constexpr std::string_view kSuffix = "2";
// The serial of the oldest server-list format the rendezvous server still speaks.
constexpr std::int32_t kMinimumSerial = 3;

// The secret texts of the network file as this process last wrote it, with the file's identity
// then. A store must learn the texts stored last time; while the file is still the one written
// here, that is these, and the file (with its trusted-device list of up to a megabyte) need
// not be parsed again.
struct StoredSecrets
{
    struct stat identity
    {};
    std::string unlock_pin;
    // Empty when the record last written had no proxy.
    std::optional<std::string> socks_password;
};

// Has a mutex of its own because config2_store does not take the record's lock itself.
struct LastStore
{
    std::mutex mutex;
    std::optional<StoredSecrets> secrets;
};

LastStore& last_store()
{
    static LastStore instance;
    return instance;
}

// Empty when stat fails for whatever reason, a missing file included.
std::optional<struct stat> file_identity()
{
    struct stat status
    {};
    if (stat(config_file_path(kSuffix).c_str(), &status) != 0) {
        return std::nullopt;
    }
    return status;
}

// A file replaced by another one differs in its inode, one rewritten in place in its modification
// time. Permission changes do not count.
bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The texts stored last time: remembered while the file is unchanged, else read from it.
StoredSecrets stored_secrets()
{
    const auto identity = file_identity();
    {
        std::lock_guard lock(last_store().mutex);
        const auto& last = last_store().secrets;
        if (identity && last && same_file(*identity, last->identity)) {
            return *last;
        }
    }
    const auto stored = config2_load();
    // The identity stays zeroed, since config2_store uses only the two texts. A missing file gives
    // default, empty texts here.
    return {{}, stored.unlock_pin, stored.socks ? std::optional(stored.socks->password) : std::nullopt};
}

// `before` is the file's identity just ahead of the write, empty if there was no file. If the
// identity has not moved, the older remembered texts still describe the file and stay.
void remember_stored_secrets(const std::string& unlock_pin, const std::optional<std::string>& socks_password,
                             const std::optional<struct stat>& before)
{
    const auto identity = file_identity();
    std::lock_guard lock(last_store().mutex);
    if (!identity || (before && same_file(*identity, *before))) {
        // The store failed: the file is as it was.
        return;
    }
    last_store().secrets = StoredSecrets{*identity, unlock_pin, socks_password};
}

LazyRecord<Config2>& lazy_config2()
{
    static LazyRecord<Config2> instance;
    return instance;
}

// Drops the record and the remembered texts together, so the next use starts from the file again.
const bool kResetRegistered = process_state::register_reset([] {
    lazy_config2().reset();
    std::lock_guard lock(last_store().mutex);
    last_store().secrets.reset();
});

// False when the value cannot be a proxy record at all.
bool read_socks(const toml::node& node, std::optional<Socks5Server>& socks)
{
    if (const auto* table = node.as_table()) {
        socks = Socks5Server{text_or_empty(table->get("proxy")), text_or_empty(table->get("username")),
                             text_or_empty(table->get("password"))};
        return true;
    }
    // The array form is positional: proxy, username, password. Missing places become "", so an
    // array of one sets just the proxy.
    if (const auto* array = node.as_array()) {
        if (array->size() > 3) {
            return false;
        }
        socks = Socks5Server{text_or_empty(array->get(0)), text_or_empty(array->get(1)), text_or_empty(array->get(2))};
        return true;
    }
    return false;
}

// Replaces the field by its opened text and keeps `needs_store` true once either secret has asked
// for a store.
void open_secret(std::string& field, bool& needs_store)
{
    auto opened = ps::decrypt_secret_text(field);
    needs_store = needs_store || opened.needs_store;
    field = std::move(opened.value);
}

// Works on a local record and stores it directly; a setter would go through config2_global and so
// back into this initialisation.
Config2 first_use()
{
    auto record = config2_load();
    bool needs_store = false;
    if (record.socks) {
        open_secret(record.socks->password, needs_store);
    }
    open_secret(record.unlock_pin, needs_store);
    if (needs_store) {
        config2_store(record);
    }
    return record;
}

// `change` must return true exactly when it altered the record. The store runs with the lock still
// held, so the file receives changes in the order memory did.
template <class Change>
void change_record(Change&& change)
{
    auto& global = config2_global();
    std::unique_lock lock(global.lock);
    if (change(global.record)) {
        config2_store(global.record);
    }
}

} // namespace

Config2Global& config2_global()
{
    return lazy_config2().get(first_use);
}

// On false the record is already partly filled, so the caller must discard it.
bool read_config2(const toml::table& document, Config2& record)
{
    record.rendezvous_server = text_or_empty(document.get("rendezvous_server"));
    record.nat_type = int32_or_zero(document.get("nat_type"));
    record.serial = int32_or_zero(document.get("serial"));
    record.unlock_pin = text_or_empty(document.get("unlock_pin"));
    record.trusted_devices = text_or_empty(document.get("trusted_devices"));
    if (const auto* socks = document.get("socks"); socks != nullptr && !read_socks(*socks, record.socks)) {
        return false;
    }
    // One value that is not text empties the whole map, not just its own entry.
    record.options = text_map_or_empty(document.get("options"));
    return true;
}

// Writes the secrets as the record holds them; config2_store passes sealed texts to the other
// overload instead.
TomlTable write_config2(const Config2& record)
{
    return write_config2(record, record.unlock_pin,
                         record.socks ? std::optional(record.socks->password) : std::nullopt);
}

TomlTable write_config2(const Config2& record, const std::string& unlock_pin,
                        const std::optional<std::string>& socks_password)
{
    TomlTable document;
    document.add("rendezvous_server", record.rendezvous_server);
    document.add("nat_type", std::int64_t{record.nat_type});
    document.add("serial", std::int64_t{record.serial});
    document.add("unlock_pin", unlock_pin);
    document.add("trusted_devices", record.trusted_devices);
    // The proxy password argument counts only when the record has a proxy.
    if (record.socks) {
        TomlTable socks;
        socks.add("proxy", record.socks->proxy);
        socks.add("username", record.socks->username);
        socks.add("password", socks_password.value_or(""));
        document.add("socks", std::move(socks));
    }
    TomlTable options;
    for (const auto& [key, value] : record.options) {
        options.add(key, value);
    }
    document.add("options", std::move(options));
    return document;
}

Config2 config2_load()
{
    return load_settings_file<Config2>(kSuffix, read_config2);
}

void config2_store(const Config2& record)
{
    const auto stored = stored_secrets();
    // The sealed forms go into the document in place of the plain ones; the record itself,
    // with its trusted-device list of up to a megabyte, is not copied.
    std::optional<std::string> socks_password;
    if (record.socks) {
        socks_password =
            ps::reuse_or_encrypt_secret(record.socks->password, stored.socks_password.value_or(""), "socks.password");
    }
    const auto unlock_pin = ps::reuse_or_encrypt_secret(record.unlock_pin, stored.unlock_pin, "unlock_pin");
    // Taken right before the write, so that remember_stored_secrets can tell a failed store from a
    // good one.
    const auto before = file_identity();
    store_settings_file(kSuffix, write_config2(record, unlock_pin, socks_password));
    remember_stored_secrets(unlock_pin, socks_password, before);
}

Config2 config2_get()
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    return global.record;
}

// `read` must not call a setter of this record: it would wait for the exclusive lock while its own
// thread holds the shared one.
void config2_read(const std::function<void(const Config2&)>& read)
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    read(global.record);
}

// Comparison and replacement happen under one lock. The result tells whether memory changed; it is
// true even when the write fails.
bool config2_set(Config2 record)
{
    auto& global = config2_global();
    std::unique_lock lock(global.lock);
    if (record == global.record) {
        return false;
    }
    global.record = std::move(record);
    config2_store(global.record);
    return true;
}

std::int32_t get_nat_type()
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    return global.record.nat_type;
}

void set_nat_type(std::int32_t nat_type)
{
    // std::exchange yields the old value: going from 0 to 1 compares 0 with 1 and stores, going
    // from 1 to 1 does not.
    change_record([&](Config2& record) { return std::exchange(record.nat_type, nat_type) != nat_type; });
}

std::int32_t get_serial()
{
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    // The minimum applies to the answer alone: a stored -7 is served as 3 but stays -7 in memory
    // and file.
    return global.record.serial > kMinimumSerial ? global.record.serial : kMinimumSerial;
}

void set_serial(std::int32_t serial)
{
    change_record([&](Config2& record) { return std::exchange(record.serial, serial) != serial; });
}

std::string get_unlock_pin()
{
    if (unlock_pin_disabled()) {
        return {};
    }
    auto& global = config2_global();
    std::shared_lock lock(global.lock);
    return global.record.unlock_pin;
}

void set_unlock_pin(std::string pin)
{
    if (unlock_pin_disabled()) {
        return;
    }
    // Checked before the record is touched, so a refused PIN leaves the old one in memory and in
    // the file.
    if (ps::char_count(pin) > ps::kSecretMaxChars) {
        ps::log_refused_secret("unlock_pin", ps::kSecretMaxChars);
        return;
    }
    change_record([&](Config2& record) {
        if (record.unlock_pin == pin) {
            return false;
        }
        record.unlock_pin = std::move(pin);
        return true;
    });
}

} // namespace qel_common::config

/*
 * Keeps the trusted-device list as sealed JSON text in the Config2 record, with an opened copy
 * cached in the process. A load returns the cache when it is filled; otherwise it copies the
 * sealed text, decrypts and parses it, drops expired entries and fills the cache. A store writes
 * the record first and then the cache. Where both locks are held, the record's is taken before the
 * cache's, and any new code must keep that order.
 */
#include "trusted_devices.h"

#include "clock.h"
#include "config2_global.h"
#include "log.h"
#include "password_security/secret_text.h"
#include "process_state.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace qel_common::config {
namespace {

namespace ps = password_security;

constexpr std::string_view kTarget = "qel_common::config";

struct Cache
{
    std::shared_mutex lock;
    std::vector<TrustedDevice> devices;
    // False until the list was read from Config2 or stored in this process.
    bool loaded = false;
};

// A local static is built on first use, so the cache exists whenever the reset callback or a
// caller asks for it.
Cache& cache()
{
    static Cache instance;
    return instance;
}

// The flag exists for its initializer, which registers the reset at start-up. After a reset the
// next load reads the record again.
const bool kResetRegistered = process_state::register_reset([] {
    std::unique_lock lock(cache().lock);
    cache().devices.clear();
    cache().loaded = false;
});

// Removes the expired entries, keeping the order of the others; true when any went.
bool drop_expired(std::vector<TrustedDevice>& devices)
{
    const auto now = system_now_millis();
    return std::erase_if(devices, [now](const TrustedDevice& d) { return is_trusted_device_expired(d, now); }) > 0;
}

} // namespace

void store_trusted_devices(std::vector<TrustedDevice> devices)
{
    drop_expired(devices);
    const auto text = write_trusted_devices_json(devices);
    // Too large a list, or a failed encryption below, returns before anything changes: the record
    // and the cache keep the old list, and the caller is not told.
    if (text.size() > kMaxTrustedDevicesJson) {
        log::error(kTarget, "Trusted devices too large: " + std::to_string(text.size()));
        return;
    }
    auto sealed = ps::encrypt_secret_text(text, kMaxTrustedDevicesJson, "trusted_devices");
    if (!sealed) {
        return;
    }
    auto& global = config2_global();
    std::unique_lock record_lock(global.lock);
    global.record.trusted_devices = std::move(*sealed);
    config2_store(global.record);
    // Taken while the record lock is still held, so two stores cannot leave the record with one
    // list and the cache with the other.
    std::unique_lock cache_lock(cache().lock);
    cache().devices = std::move(devices);
    cache().loaded = true;
}

std::vector<TrustedDevice> load_trusted_devices()
{
    {
        std::shared_lock lock(cache().lock);
        if (cache().loaded) {
            return cache().devices;
        }
    }
    // The sealed text is copied so that decrypting and parsing run without a lock.
    std::string sealed;
    {
        auto& global = config2_global();
        std::shared_lock lock(global.lock);
        sealed = global.record.trusted_devices;
    }
    const auto opened = ps::decrypt_secret_text(sealed);
    if (!opened.decrypted) {
        // Not cached: the next call tries again.
        return {};
    }
    // Text that opens but does not parse counts as an empty list and is cached, unlike a failed
    // decryption.
    auto devices = read_trusted_devices_json(opened.value).value_or(std::vector<TrustedDevice>{});
    if (drop_expired(devices)) {
        // No lock may be held here: the store takes both locks exclusively, and a shared_mutex
        // cannot be locked again by its owner.
        store_trusted_devices(devices);
    }
    std::unique_lock lock(cache().lock);
    cache().devices = devices;
    cache().loaded = true;
    return devices;
}

std::string trusted_devices_json()
{
    return write_trusted_devices_json(load_trusted_devices());
}

void remove_trusted_devices(const std::vector<std::vector<std::uint8_t>>& hwids)
{
    auto devices = load_trusted_devices();
    // The whole identifier must match, and each entry that carries it goes, duplicates included.
    std::erase_if(devices,
                  [&](const TrustedDevice& d) { return std::find(hwids.begin(), hwids.end(), d.hwid) != hwids.end(); });
    store_trusted_devices(std::move(devices));
}

} // namespace qel_common::config

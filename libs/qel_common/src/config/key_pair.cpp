/*
 * Keeps the device's Ed25519 key pair in memory, taken from the stored config or generated when
 * the config has none. get_key_pair returns a new pair at once and leaves storing it to a detached
 * thread, whose end wait_for_key_pair_stores can await. key_pair_for_machine_key uses the same
 * cache and config but never generates a pair.
 */
#include "config.h"
#include "config_global.h"
#include "log.h"
#include "password_security/sodium_ready.h"
#include "process_state.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace qel_common::config {
namespace {

constexpr std::string_view kTarget = "qel_common::config";

// `key_pair_cache`: held through the whole of get_key_pair. Lock order: config_global first.
struct KeyPairCache
{
    std::mutex mutex;
    std::optional<KeyPair> pair;
};

KeyPairCache& key_pair_cache()
{
    static KeyPairCache instance;
    return instance;
}

// Store threads stay detached (the store thread takes config_global, which a caller of
// get_key_pair may hold), but they are counted so that orderly exit and tests can wait.
struct PendingStores
{
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
};

PendingStores& pending_stores()
{
    static PendingStores instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] {
    std::lock_guard lock(key_pair_cache().mutex);
    key_pair_cache().pair.reset();
});

void finish_store()
{
    auto& pending = pending_stores();
    std::lock_guard lock(pending.mutex);
    --pending.count;
    pending.done.notify_all();
}

void start_store_thread(const KeyPair& pair)
{
    {
        std::lock_guard lock(pending_stores().mutex);
        // Counted before the thread starts; if the thread counted itself, a waiter could see 0
        // first and return too early.
        ++pending_stores().count;
    }
    try {
        // The pair is captured by value because the detached thread can outlive the caller's
        // object.
        std::thread([pair] {
            adopt_key_pair(pair);
            finish_store();
        }).detach();
    } catch (const std::system_error& error) {
        // The pair stays cached; a later store of the record carries it to the file.
        log::error(kTarget, std::string("Failed to start key pair store thread: ") + error.what());
        // No thread exists to lower the count, so it is done here; otherwise later waits would run
        // to their timeout.
        finish_store();
    }
}

KeyPair generate_key_pair()
{
    password_security::ensure_sodium();
    std::uint8_t public_key[crypto_sign_ed25519_PUBLICKEYBYTES];
    std::uint8_t secret_key[crypto_sign_ed25519_SECRETKEYBYTES];
    crypto_sign_ed25519_keypair(public_key, secret_key);
    KeyPair pair{{secret_key, secret_key + sizeof secret_key}, {public_key, public_key + sizeof public_key}};
    // Wipes the stack copy of the secret; sodium_memzero is not optimized away as a plain memset
    // may be. The copy in pair remains.
    sodium_memzero(secret_key, sizeof secret_key);
    return pair;
}

} // namespace

KeyPair get_key_pair()
{
    auto& cache = key_pair_cache();
    std::lock_guard lock(cache.mutex);
    if (cache.pair) {
        return *cache.pair;
    }
    // Loading and generating under the mutex keeps two first callers from making two different
    // pairs.
    const auto loaded = config_load();
    KeyPair pair;
    if (!loaded.key_pair.secret_key.empty()) {
        pair = loaded.key_pair;
    } else {
        log::info(kTarget, "Generated new keypair for id: " + loaded.id);
        pair = generate_key_pair();
        start_store_thread(pair);
    }
    cache.pair = pair;
    return pair;
}

bool wait_for_key_pair_stores(std::chrono::milliseconds timeout)
{
    auto& pending = pending_stores();
    std::unique_lock lock(pending.mutex);
    // True at once when nothing is pending, false when the timeout passes with a store still
    // running.
    return pending.done.wait_for(lock, timeout, [&] { return pending.count == 0; });
}

std::optional<KeyPair> key_pair_for_machine_key()
{
    auto& cache = key_pair_cache();
    std::lock_guard lock(cache.mutex);
    if (!cache.pair) {
        auto loaded = config_load();
        if (!loaded.key_pair.secret_key.empty()) {
            cache.pair = std::move(loaded.key_pair);
        }
    }
    // Empty when neither the cache nor the config has a secret key.
    return cache.pair;
}

// An empty cache or an equal pair is left alone. After a drop, the next lookup reads the config
// again.
void drop_cached_key_pair_unless(const KeyPair& pair)
{
    auto& cache = key_pair_cache();
    std::lock_guard lock(cache.mutex);
    if (cache.pair && *cache.pair != pair) {
        cache.pair.reset();
        log::info(kTarget, "key pair cache invalidated");
    }
}

} // namespace qel_common::config

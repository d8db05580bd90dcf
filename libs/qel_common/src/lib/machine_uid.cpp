/*
 * Supplies one identifier per machine and still returns a value when the platform cannot give one.
 * The first call runs a bounded retry loop under a mutex, and a success fills a cache that later
 * calls read without locking. If the retries ran out, each later call makes one fresh read, logs a
 * capped number of failures and falls back to the device public key until a read succeeds.
 */
#include "machine_uid.h"

#include "clock.h"
#include "config/config.h"
#include "log.h"
#include "platform_services.h"
#include "process_state.h"
#include "utf8.h"

#include <atomic>
#include <mutex>

namespace qel_common {
namespace {

constexpr std::string_view kTarget = "qel_common";

struct UidState
{
    // The once-guard of the retrying read: a resettable flag, not std::call_once, so that
    // each test starts with it unset. Later callers wait on the mutex while it runs.
    std::mutex once_mutex;
    std::atomic<bool> once_done{false};
    // Set-once cell: written under the mutex, read without it once `cached` is set.
    std::mutex cache_mutex;
    std::atomic<bool> cached{false};
    std::string cache;
    std::atomic<std::uint64_t> failure_lines{0};
};

UidState& state()
{
    static UidState instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] {
    auto& s = state();
    std::scoped_lock lock(s.once_mutex, s.cache_mutex);
    s.once_done = false;
    s.cached = false;
    s.cache.clear();
    s.failure_lines = 0;
});

void remember(const std::string& uid)
{
    auto& s = state();
    std::lock_guard lock(s.cache_mutex);
    // The first value wins: readers copy the string without the mutex once the flag is set, so a
    // second write could change it under them.
    if (!s.cached.load(std::memory_order_relaxed)) {
        s.cache = uid;
        s.cached.store(true, std::memory_order_release);
    }
}

std::string effective_login_name()
{
    auto services = platform_services();
    auto name = services->login_name(services->effective_uid());
    if (!name || !utf8::is_valid(*name)) {
        return "Unknown";
    }
    // NUL is valid UTF-8, so trailing ones pass the check above and would keep "root\0\0" from
    // comparing equal to "root".
    while (!name->empty() && name->back() == '\0') {
        name->pop_back();
    }
    return *name;
}

void read_with_retries()
{
    const unsigned attempts = effective_login_name() == "root" ? kMachineUidAttemptsAsRoot : kMachineUidAttempts;
    for (unsigned i = 0; i < attempts; ++i) {
        auto uuid = platform_services()->platform_uuid();
        if (uuid) {
            remember(*uuid);
            return;
        }
        log::error(kTarget,
                   "Failed to get machine uid in macOS retry #" + std::to_string(i) + ": " + uuid.error().text);
        // The pause follows the last failure too, so 16 failed attempts hold the first caller, and
        // those waiting on once_mutex, for 800 ms.
        clock()->sleep_for(kMachineUidRetryPause);
    }
}

bool count_failure_line()
{
    auto& count = state().failure_lines;
    auto seen = count.load();
    while (seen < kMaxMachineUidFailureLines) {
        // A failed exchange reloads `seen`, so racing threads check the limit again: 29 becomes 30
        // and logs, then 30 ends the loop.
        if (count.compare_exchange_weak(seen, seen + 1)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string machine_uid()
{
    auto& s = state();
    if (!s.once_done.load(std::memory_order_acquire)) {
        std::lock_guard lock(s.once_mutex);
        if (!s.once_done.load(std::memory_order_relaxed)) {
            read_with_retries();
            // Set even when the retries failed, so the slow loop is not repeated.
            s.once_done.store(true, std::memory_order_release);
        }
    }
    if (s.cached.load(std::memory_order_acquire)) {
        return s.cache;
    }
    auto uuid = platform_services()->platform_uuid();
    if (uuid) {
        remember(*uuid);
        return *uuid;
    }
    if (count_failure_line()) {
        log::error(kTarget, "Failed to get machine uid: " + uuid.error().text);
    }
    const auto pair = config::get_key_pair();
    return std::string(pair.public_key.begin(), pair.public_key.end());
}

} // namespace qel_common

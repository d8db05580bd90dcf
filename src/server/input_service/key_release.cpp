/*
 * Tracks which keys are held and turns each into a key-up when asked. Held keys are copied out and
 * forgotten first; then the key-ups run on the main queue, or inline when the exit call is already
 * on the main thread. A raw key goes to the configured tap location, a numbered key is resolved to
 * a Key and posted through a lazily made injector. Held keys, injector and raw source each have
 * their own mutex, and the exit path does its work once until the process state is reset.
 */
#include "key_release.h"

#include "input_injector.h"
#include "main_queue.h"
#include "serial_queue.h"

#include "clock.h"
#include "log.h"
#include "process_state.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace libtarnwick::server::input_service {

namespace cg = platform::frameworks::cg;
namespace dispatch = platform::frameworks::dispatch;
using input::Key;
using input::KeyName;

namespace {

constexpr std::string_view kTarget = "libtarnwick::server::input_service";
// How long the exit waits for the queued key-ups.
constexpr auto kKeyUpWait = std::chrono::milliseconds{500};
constexpr std::uint64_t kFirstCharacterNumber = 9999;

// A raw key packs kind above code, so {4, 0x38} gives 0x40038 before the xor. Collisions between
// the two forms do no harm, since equality on the variant decides.
struct PressedKeyHash
{
    std::size_t operator()(const PressedKey& key) const
    {
        if (const auto* raw = std::get_if<RawPressedKey>(&key)) {
            return std::hash<std::uint32_t>{}(std::uint32_t{raw->kind} << 16 | raw->code) ^ 0x9E3779B9u;
        }
        return std::hash<std::uint64_t>{}(std::get<CodePressedKey>(key).number);
    }
};

std::mutex keys_mutex;
std::unordered_map<PressedKey, std::chrono::steady_clock::time_point, PressedKeyHash> keys_down;
std::atomic<bool> fix_key_down_done{false};

// Guards the injector pointer and the flags read through it; the injector is made at the first
// numbered key-up.
std::mutex injector_mutex;
std::unique_ptr<input::macos::InputInjector> injector;

std::mutex raw_mutex;
std::optional<cg::TapLocation> raw_location;
// Holds one reference, taken when a location is first set and released when it is cleared; guarded
// by raw_mutex.
cg::EventSource* raw_source = nullptr;

std::atomic<std::int64_t> click_time_value{0};
std::atomic<std::int64_t> mouse_move_time_value{0};

const bool kResetRegistered = qel_common::process_state::register_reset([] {
    {
        std::lock_guard lock{keys_mutex};
        keys_down.clear();
    }
    fix_key_down_done.store(false);
    {
        std::lock_guard lock{injector_mutex};
        injector.reset();
    }
    // This call takes raw_mutex itself, so the reset must not hold it here.
    set_raw_event_tap_location(std::nullopt);
    click_time_value.store(0);
    mouse_move_time_value.store(0);
});

// By ranges of the number: the key's index in the declaration order of Key.
std::optional<std::size_t> control_key_index(std::uint64_t c)
{
    // The offsets step over indexes that have no number: 3 gives 2 but 4 gives 4, 30 gives 30 but
    // 31 gives 32, 32 gives 33 but 33 gives 35, 61 gives 62 but 62 gives 66. Adding or moving a
    // name in Key shifts these results.
    if (c >= 1 && c <= 3) {
        return c - 1;
    }
    if (c >= 4 && c <= 30) {
        return c;
    }
    if (c == 31 || c == 32) {
        return c + 1;
    }
    if (c >= 33 && c <= 44) {
        return c + 2;
    }
    // Alt has two numbers: this one and 1, which maps to index 0.
    if (c == 45) {
        return static_cast<std::size_t>(KeyName::Alt);
    }
    if (c >= 46 && c <= 61) {
        return c + 1;
    }
    if (c >= 62 && c <= 75) {
        return c + 4;
    }
    return std::nullopt;
}

bool is_scalar_value(std::uint64_t v)
{
    // Excludes the surrogate range, which holds no characters, and values past the end of Unicode.
    return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF);
}

void release_code_key(const Key& key)
{
    {
        // Held from the key lookup through the post, because both use the shared injector and its
        // flags.
        std::lock_guard lock{injector_mutex};
        if (!injector) {
            injector = input::macos::input_injector_new();
        }
        const std::uint16_t code = input::macos::key_to_keycode(*injector, key);
        if (cg::EventSource* source = injector->event_source) {
            // The extra reference keeps the source alive while the event is made and is dropped on
            // both outcomes; the injector's own reference is untouched.
            cg::retain(source);
            cg::Event* event = cg::create_keyboard_event(source, code, false);
            cg::release(source);
            if (event) {
                input::macos::post_key_event(injector->flags, injector->ignore_flags, event, code);
            }
        }
    }
    qel_common::log::debug(kTarget, "Fixed " + input::to_text(key) + " timeout");
}

} // namespace

void record_pressed_key(const PressedKey& key)
{
    std::lock_guard lock{keys_mutex};
    // Recording a key that is already held only renews its time, so the count does not grow.
    keys_down[key] = qel_common::clock()->steady_now();
}

void forget_pressed_key(const PressedKey& key)
{
    std::lock_guard lock{keys_mutex};
    keys_down.erase(key);
}

std::size_t pressed_key_count()
{
    std::lock_guard lock{keys_mutex};
    return keys_down.size();
}

std::optional<Key> control_key(std::uint64_t number)
{
    const auto index = control_key_index(number);
    if (!index) {
        return std::nullopt;
    }
    return Key{static_cast<KeyName>(*index)};
}

std::optional<Key> key_of(const CodePressedKey& key)
{
    if (key.number < kFirstCharacterNumber) {
        return control_key(key.number);
    }
    // 10064 - 9999 = 65, which is 'A'. The mask keeps the low 32 bits, so larger differences wrap
    // before the scalar check.
    const std::uint64_t scalar = (key.number - kFirstCharacterNumber) & 0xFFFFFFFFu;
    return Key::layout(is_scalar_value(scalar) ? static_cast<char32_t>(scalar) : U'\0');
}

void set_raw_event_tap_location(std::optional<cg::TapLocation> location)
{
    std::lock_guard lock{raw_mutex};
    raw_location = location;
    // Moving from one location to another keeps the existing source. If creation returned null,
    // the next call with a location tries again.
    if (location && !raw_source) {
        raw_source = cg::create_event_source(cg::kSourceStateCombinedSession);
    } else if (!location && raw_source) {
        cg::release(raw_source);
        raw_source = nullptr;
    }
}

void post_raw_key_event(const input::macos::SimulatedEvent& event)
{
    // Held until the event is posted, so clearing the location on another thread cannot release
    // the source midway.
    std::lock_guard lock{raw_mutex};
    if (!raw_location || !raw_source) {
        return;
    }
    // event_to_cgevent releases the source it is given: it gets a reference of its own.
    cg::retain(raw_source);
    auto made = input::macos::event_to_cgevent(event, raw_source);
    if (!made) {
        return;
    }
    cg::post(*raw_location, made.value());
    cg::release(made.value());
}

// Does not touch keys_down; callers forget the key first. A number without a key, such as 0 or 76,
// does nothing.
void release_pressed_key(const PressedKey& key)
{
    if (const auto* raw = std::get_if<RawPressedKey>(&key)) {
        post_raw_key_event(input::macos::KeyRelease{input::macos::RawKey{raw->kind, raw->code}});
        return;
    }
    if (auto resolved = key_of(std::get<CodePressedKey>(key))) {
        release_code_key(*resolved);
    }
}

namespace {

// A copy of the held keys, each forgotten before its key-up is made.
std::vector<PressedKey> take_held_keys()
{
    std::vector<PressedKey> held;
    {
        // The lock must end before the loop below, since forget_pressed_key takes the same
        // non-recursive mutex.
        std::lock_guard lock{keys_mutex};
        for (const auto& [key, since] : keys_down) {
            held.push_back(key);
        }
    }
    for (const auto& key : held) {
        forget_pressed_key(key);
    }
    return held;
}

} // namespace

void release_held_keys()
{
    for (const auto& key : take_held_keys()) {
        // The key is captured by value because the list it comes from is gone by the time the
        // queue runs the task.
        dispatch::main_queue().async([key] { release_pressed_key(key); });
    }
}

void fix_key_down_timeout_at_exit()
{
    // The exchange lets one caller through; a later or concurrent one returns at once, without
    // waiting or logging.
    if (fix_key_down_done.exchange(true)) {
        return;
    }
    auto& queue = dispatch::main_queue();
    if (queue.is_main_thread()) {
        // Queued key-ups could not run while this holds the main thread: they run here.
        for (const auto& key : take_held_keys()) {
            release_pressed_key(key);
        }
    } else {
        release_held_keys();
        // Shared ownership lets the queued task signal a live semaphore even if the wait below has
        // timed out and this function has returned.
        auto barrier = std::make_shared<dispatch::Semaphore>();
        // Queued after the key-ups on a serial queue, so its signal means they have run.
        queue.async([barrier] { barrier->signal(); });
        barrier->wait_for(kKeyUpWait);
    }
    qel_common::log::info(kTarget, "fix_key_down_timeout_at_exit");
}

void set_click_time(std::int64_t value)
{
    click_time_value.store(value);
}

std::int64_t click_time()
{
    return click_time_value.load();
}

void set_mouse_move_time(std::int64_t value)
{
    mouse_move_time_value.store(value);
}

std::int64_t mouse_move_time()
{
    return mouse_move_time_value.load();
}

} // namespace libtarnwick::server::input_service

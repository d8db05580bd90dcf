/*
 * Turns privacy mode on and off, and keeps the displays black while it is on. Turning on installs
 * the event tap, registers for display changes, saves each display's gamma table and loads zeros
 * in its place; a failure on the way undoes the steps already taken. While the mode is on, display
 * changes start a timed monitor that blacks the displays out again if the system lights them, and
 * a new display that cannot be handled queues a shutdown. All of this shares one State, changed
 * under privacy_lock on the main queue, except that the tap callback reads the tap pointer without
 * the lock.
 */
#include "mac_privacy_mode.h"

#include "clock.h"
#include "displays.h"
#include "events.h"
#include "input_injector.h"
#include "main_queue.h"
#include "sys_log.h"

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace cg = platform::frameworks::cg;
namespace sys_log = platform::frameworks::sys_log;
using platform::frameworks::dispatch::main_queue;

namespace {

// Left and right mouse down, up and dragged, mouse moved, key down and up, scroll wheel, other
// mouse down, up and dragged. Flag changes (12) and tablet events (23, 24) are never blocked.
constexpr std::uint64_t kBlockedEventMask = 0x0E400CFE;
constexpr auto kMonitorTick = std::chrono::milliseconds{200};
// Counted from the latest display change; at one tick per 200 ms this is about 25 checks.
constexpr std::uint64_t kMonitorWatchMs = 5000;
// Seconds between the Unix epoch and the system's reference date, 2001-01-01.
constexpr auto kReferenceDate = std::chrono::seconds{978307200};
// A UUID text of this length or more counts as missing, so the longest accepted one has 127 bytes.
constexpr std::size_t kUuidBufferBytes = 128;

struct State
{
    std::mutex privacy_lock;
    // Keyed by UUID because a display's id may differ after it is reconnected. A value holds the
    // red, green and blue runs one after another, all of the same length.
    std::map<std::string, std::vector<float>> saved_gamma;
    // Read by the tap callback without the lock, to re-enable the tap.
    std::atomic<cg::Tap*> event_tap{nullptr};
    // Owned together with event_tap: created after the tap and released before it.
    cg::RunLoopSource* tap_source = nullptr;
    // Set only once turning on has fully succeeded; display callbacks and monitor ticks do nothing
    // while it is false.
    bool privacy_active = false;
    // True from a request until the queued shutdown has run or the mode has ended, so repeated
    // failures queue one shutdown.
    bool shutdown_requested = false;
    std::uint64_t monitor_start_ms = 0;
    bool monitor_scheduled = false;
};

State& state()
{
    static State instance;
    return instance;
}

void log(const std::string& text)
{
    sys_log::log(text);
}

// Wall-clock milliseconds since the reference date: a Unix time of 978307205 s gives 5000. The
// monitor only compares such values with each other.
std::uint64_t now_ms()
{
    const auto since = qel_common::clock()->system_now().time_since_epoch() - kReferenceDate;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Returning the event passes it on; returning null swallows it. It runs for each event in the
// mask, so it takes no lock.
cg::Event* MyEventTapCallback(cg::TapProxy, cg::EventType type, cg::Event* event, void*)
{
    // These types report that the system has switched the tap off and carry no input. Unless the
    // tap is enabled again, hardware input would get through for the rest of the mode. The pointer
    // is null once removal has begun, and then the tap stays off.
    if (type == cg::kEventTapDisabledByUserInput || type == cg::kEventTapDisabledByTimeout) {
        log(type == cg::kEventTapDisabledByUserInput ? "EventTap was disabled by user input, re-enabling"
                                                     : "EventTap was disabled by timeout, re-enabling");
        if (cg::Tap* tap = state().event_tap.load()) {
            cg::tap_enable(tap, true);
        }
        return event;
    }
    // Tested before the source state, so the product's own events pass whatever state their source
    // reports.
    if (cg::event_integer_field(event, cg::kEventSourceUserData) == input::macos::kSyntheticInputMark) {
        return event;
    }
    // Only events from the hardware state are swallowed; unmarked events that other software posts
    // from another source state go through.
    if (cg::event_integer_field(event, cg::kEventSourceStateID) == cg::kSourceStateHIDSystem) {
        return nullptr;
    }
    return event;
}

// An empty result means the display cannot be identified. Callers never save a table under an
// empty key, so during a restore such a display matches no entry.
std::string display_uuid_string(cg::DisplayId display)
{
    auto uuid = cg::display_uuid(display);
    if (!uuid || uuid->size() >= kUuidBufferBytes) {
        return {};
    }
    return *uuid;
}

// On the main thread.
bool privacy_tap_install()
{
    auto& s = state();
    if (s.event_tap.load()) {
        return true;
    }
    // The default option makes this an active filter, which a listen-only tap is not: its callback
    // can drop events. Head insertion puts it ahead of taps already at that location.
    cg::Tap* tap = cg::create_tap(cg::kHIDEventTap, cg::kHeadInsertEventTap, cg::kEventTapOptionDefault,
                                  kBlockedEventMask, MyEventTapCallback, nullptr);
    if (!tap) {
        log("MacSetPrivacyMode: Failed to create CGEventTap; input blocking not enabled.");
        return false;
    }
    s.tap_source = cg::create_run_loop_source(tap, 0);
    cg::add_to_main_run_loop(s.tap_source);
    cg::tap_enable(tap, true);
    // The callback runs on the main run loop and this code occupies the main thread, so no
    // callback can find the pointer still null between enabling and storing.
    s.event_tap.store(tap);
    return true;
}

// On the main thread.
void privacy_tap_remove()
{
    auto& s = state();
    // The pointer is cleared first, so a late "disabled" notice cannot turn the tap back on during
    // teardown. A second call finds null and releases nothing twice.
    cg::Tap* tap = s.event_tap.exchange(nullptr);
    if (!tap) {
        return;
    }
    cg::tap_enable(tap, false);
    if (s.tap_source) {
        cg::remove_from_main_run_loop(s.tap_source);
        cg::release(s.tap_source);
        s.tap_source = nullptr;
    }
    cg::release(tap);
}

// Gives false only when loading a saved table fails. A display that has gone offline or an empty
// saved table is skipped without counting as a failure.
bool privacy_gamma_restore_all()
{
    bool result = true;
    for (const auto& [uuid, table] : state().saved_gamma) {
        // Zero marks "not found"; it is not the id of a display.
        cg::DisplayId target = 0;
        for (cg::DisplayId id : cg::online_displays()) {
            if (display_uuid_string(id) == uuid) {
                target = id;
                break;
            }
        }
        if (target == 0) {
            log(fmt::format("Display with UUID {} no longer online, skipping gamma restore", uuid));
            continue;
        }
        const auto n = static_cast<std::uint32_t>(table.size() / 3);
        if (n == 0) {
            continue;
        }
        // For a saved table of 768 values n is 256: red starts at 0, green at 256 and blue at 512.
        const cg::Error error = cg::set_transfer_table(target, n, table.data(), table.data() + n, table.data() + 2 * n);
        if (error != cg::kSuccess) {
            log(fmt::format("Failed to restore gamma for display (ID: {}, UUID: {}, error: {})", target, uuid, error));
            result = false;
        }
    }
    return result;
}

cg::Error load_zero_table(cg::DisplayId display, std::uint32_t capacity)
{
    const std::vector<float> zeros(capacity, 0.0f);
    // One run of zeros serves all three channels, since the call only reads them.
    return cg::set_transfer_table(display, capacity, zeros.data(), zeros.data(), zeros.data());
}

bool ApplyBlackoutToDisplay(cg::DisplayId display)
{
    const std::uint32_t capacity = cg::gamma_table_capacity(display);
    if (capacity == 0) {
        log(fmt::format("ApplyBlackoutToDisplay: Display {} has zero gamma table capacity, blackout not supported",
                        display));
        return false;
    }
    if (const cg::Error error = load_zero_table(display, capacity); error != cg::kSuccess) {
        log(fmt::format("ApplyBlackoutToDisplay: Failed to set gamma for display {} (error {})", display, error));
        return false;
    }
    return true;
}

// Reads the display's table into one vector (red, green, blue runs of the returned count).
cg::Error read_table(cg::DisplayId display, std::uint32_t capacity, std::vector<float>& out)
{
    // The buffers have room for the full capacity, but the system may fill fewer entries. Only the
    // filled part is kept, without gaps: capacity 1024 with a count of 256 gives 768 values, which
    // is the packing the restore relies on. On an error out is left as it was.
    std::vector<float> red(capacity), green(capacity), blue(capacity);
    std::uint32_t count = 0;
    const cg::Error error = cg::get_transfer_table(display, capacity, red.data(), green.data(), blue.data(), &count);
    if (error != cg::kSuccess) {
        return error;
    }
    count = std::min(count, capacity);
    out.clear();
    out.insert(out.end(), red.begin(), red.begin() + count);
    out.insert(out.end(), green.begin(), green.begin() + count);
    out.insert(out.end(), blue.begin(), blue.begin() + count);
    return cg::kSuccess;
}

// Declared early because roll_back and end_mode unregister it by the same function and null
// argument it was registered with.
void DisplayReconfigurationCallback(cg::DisplayId display, std::uint32_t flags, void*);

// Undoes a turning-on attempt; the mode stays off.
void roll_back(bool with_fallback)
{
    cg::remove_reconfiguration_callback(DisplayReconfigurationCallback, nullptr);
    privacy_tap_remove();
    // The tables are put back in either case; with_fallback only decides whether a failed restore
    // is followed by a ColorSync reset of the displays.
    if (!privacy_gamma_restore_all() && with_fallback) {
        log("Some displays failed to restore gamma during cleanup, using CGDisplayRestoreColorSyncSettings as "
            "fallback");
        cg::restore_colorsync();
    }
    // A table left here would be taken for a current one by the next attempt, which reads only
    // displays that have no entry yet.
    state().saved_gamma.clear();
}

// Ends the mode: the off path and the deferred shutdown. Gives the restore's result.
bool end_mode()
{
    auto& s = state();
    cg::remove_reconfiguration_callback(DisplayReconfigurationCallback, nullptr);
    privacy_tap_remove();
    // Has to come before the map is cleared. The result covers the saved tables only; the
    // ColorSync restore runs whether or not they loaded.
    const bool restored = privacy_gamma_restore_all();
    cg::restore_colorsync();
    s.saved_gamma.clear();
    s.privacy_active = false;
    // Clearing the request turns a shutdown that is still queued into a no-op, as it checks this
    // flag.
    s.shutdown_requested = false;
    s.monitor_start_ms = 0;
    s.monitor_scheduled = false;
    return restored;
}

void privacy_deferred_shutdown()
{
    auto& s = state();
    std::lock_guard lock{s.privacy_lock};
    // The mode may have been turned off between the request and this task, in which case there is
    // nothing left to end.
    if (s.shutdown_requested && s.privacy_active) {
        log("Executing deferred privacy mode shutdown");
        end_mode();
    }
    s.shutdown_requested = false;
}

// With privacy_lock held.
void privacy_request_shutdown(const char* reason)
{
    auto& s = state();
    if (s.shutdown_requested) {
        return;
    }
    s.shutdown_requested = true;
    log(fmt::format("Privacy mode shutdown requested: {}", reason));
    // Queued instead of called: the requester holds privacy_lock, which is not recursive, and may
    // be inside the very callback that end_mode unregisters.
    main_queue().async(privacy_deferred_shutdown);
}

void blackout_monitor_tick()
{
    auto& s = state();
    std::lock_guard lock{s.privacy_lock};
    // Ending the mode does not cancel a queued tick; the tick finds the mode off and does not
    // queue another.
    if (!s.privacy_active) {
        s.monitor_scheduled = false;
        return;
    }
    // Taken before the displays are read, so time spent on them does not count against this tick.
    // The tick that starts at or past the deadline still checks once and then ends the chain.
    const std::uint64_t started = now_ms();
    const std::uint64_t deadline = s.monitor_start_ms + kMonitorWatchMs;
    for (cg::DisplayId display : cg::online_displays()) {
        const std::uint32_t capacity = cg::gamma_table_capacity(display);
        std::vector<float> table;
        if (capacity == 0 || read_table(display, capacity, table) != cg::kSuccess) {
            continue;
        }
        // Values up to 0.01 count as black, so small deviations from zero do not trigger a reload:
        // 0.005 is ignored, 0.02 is not.
        if (std::any_of(table.begin(), table.end(), [](float v) { return v > 0.01f; })) {
            log("Gamma was restored by system, reapplying blackout");
            // One lit display is enough to blacken all of them again, so the scan can stop
            // afterwards.
            for (cg::DisplayId id : cg::online_displays()) {
                ApplyBlackoutToDisplay(id);
            }
            break;
        }
    }
    if (started < deadline) {
        main_queue().after(kMonitorTick, blackout_monitor_tick);
    } else {
        log("Blackout monitoring period ended");
        s.monitor_scheduled = false;
    }
}

// With privacy_lock held.
void blackout_monitor_start(const char* reason)
{
    auto& s = state();
    // Restarting moves the deadline even if a tick is already queued, because ticks work it out
    // from this field. A change 3 s into a watch makes it end about 8 s after the first start.
    s.monitor_start_ms = now_ms();
    log(fmt::format("Starting blackout monitor: {}", reason));
    if (!s.monitor_scheduled) {
        s.monitor_scheduled = true;
        main_queue().after(kMonitorTick, blackout_monitor_tick);
    }
}

// Called with privacy_lock held. A display that cannot be identified, saved or blacked out ends
// the whole mode, as leaving it lit would show the screen.
void display_added(cg::DisplayId display)
{
    auto& s = state();
    log(fmt::format("Display {} added during privacy mode, applying blackout", display));
    const std::string uuid = display_uuid_string(display);
    if (uuid.empty()) {
        log(fmt::format("Failed to get UUID for newly added display {}, exiting privacy mode", display));
        privacy_request_shutdown("Failed to get UUID for newly added display");
        return;
    }
    // A display that was unplugged and came back already has its table. It is not read again,
    // since the current one may be black and would replace the real values.
    if (!s.saved_gamma.contains(uuid)) {
        const std::uint32_t capacity = cg::gamma_table_capacity(display);
        if (capacity == 0) {
            log(fmt::format("DisplayReconfigurationCallback: Display {} (UUID: {}) has zero gamma table capacity, "
                            "exiting privacy mode",
                            display, uuid));
            privacy_request_shutdown("Newly added display has zero gamma table capacity");
            return;
        }
        std::vector<float> table;
        if (read_table(display, capacity, table) != cg::kSuccess) {
            log(fmt::format("DisplayReconfigurationCallback: Failed to get gamma table for display {} (UUID: {}), "
                            "exiting privacy mode",
                            display, uuid));
            privacy_request_shutdown("Failed to get gamma table for newly added display");
            return;
        }
        // The table must be saved before the blackout overwrites it on the display.
        s.saved_gamma.emplace(uuid, std::move(table));
    }
    if (ApplyBlackoutToDisplay(display)) {
        blackout_monitor_start("after new display added");
    } else {
        log(fmt::format("DisplayReconfigurationCallback: Failed to blackout display {} (UUID: {}), exiting privacy "
                        "mode",
                        display, uuid));
        privacy_request_shutdown("Failed to blackout newly added display");
    }
}

void DisplayReconfigurationCallback(cg::DisplayId display, std::uint32_t flags, void*)
{
    // This call announces a change that has not happened yet; another one with the outcome
    // follows.
    if (flags & cg::kDisplayBeginConfigurationFlag) {
        return;
    }
    auto& s = state();
    std::lock_guard lock{s.privacy_lock};
    if (!s.privacy_active) {
        return;
    }
    if (flags & cg::kDisplayAddFlag) {
        display_added(display);
    } else if (flags & cg::kDisplayRemoveFlag) {
        log(fmt::format("Display {} removed during privacy mode", display));
        // The removed display's table stays in the map, ready for its return; a restore skips it
        // while it is offline.
        blackout_monitor_start("after display removal");
    } else if (flags & cg::kDisplaySetModeFlag) {
        log(fmt::format("Display {} mode changed during privacy mode, reapplying blackout", display));
        // Nothing is loaded at this point. The first tick, 200 ms later, reads the tables and
        // reloads zeros if one is lit.
        blackout_monitor_start("after display mode change");
    }
}

// On the main thread, with privacy_lock held.
bool turn_on()
{
    auto& s = state();
    if (s.privacy_active) {
        return true;
    }
    // Done first because it cleans up after itself: if the tap cannot be created, nothing else
    // needs undoing.
    if (!privacy_tap_install()) {
        return false;
    }
    cg::register_reconfiguration_callback(DisplayReconfigurationCallback, nullptr);
    const std::vector<cg::DisplayId> displays = cg::online_displays();
    // With no display online the mode still turns on and blocks input; a display added later is
    // handled by the callback.
    if (displays.empty()) {
        s.privacy_active = true;
        return true;
    }
    unsigned attempted = 0;
    unsigned succeeded = 0;
    for (cg::DisplayId display : displays) {
        const std::string uuid = display_uuid_string(display);
        if (uuid.empty()) {
            log(fmt::format("MacSetPrivacyMode: Failed to get UUID for display {}, privacy mode requires all displays",
                            display));
            // Displays handled earlier in the loop are already black, so even this early exit has
            // to restore them.
            roll_back(false);
            return false;
        }
        // A display that cannot be blacked out would be reported hidden while lit: it fails the
        // mode as a display without UUID does.
        if (!s.saved_gamma.contains(uuid)) {
            const std::uint32_t capacity = cg::gamma_table_capacity(display);
            if (capacity == 0) {
                log(fmt::format("MacSetPrivacyMode: Display {} (UUID: {}) has zero gamma table capacity, not supported",
                                display, uuid));
                roll_back(false);
                return false;
            }
            std::vector<float> table;
            if (read_table(display, capacity, table) != cg::kSuccess) {
                log(fmt::format("MacSetPrivacyMode: Failed to get gamma table for display {} (UUID: {})", display,
                                uuid));
                roll_back(false);
                return false;
            }
            s.saved_gamma.emplace(uuid, std::move(table));
        }
        // Asked for again because a UUID that already has an entry skips the block above and its
        // capacity.
        const std::uint32_t capacity = cg::gamma_table_capacity(display);
        if (capacity == 0) {
            log(fmt::format("MacSetPrivacyMode: Display {} (UUID: {}) has zero gamma table capacity for blackout",
                            display, uuid));
            roll_back(false);
            return false;
        }
        ++attempted;
        // A failure here does not stop the loop, so the message below can give the full tally,
        // such as 2/3. One failure is still enough to roll everything back.
        if (const cg::Error error = load_zero_table(display, capacity); error == cg::kSuccess) {
            ++succeeded;
        } else {
            log(fmt::format("MacSetPrivacyMode: Failed to blackout display (ID: {}, UUID: {}, error: {})", display,
                            uuid, error));
        }
    }
    if (attempted != 0 && succeeded < attempted) {
        log(fmt::format("MacSetPrivacyMode: Failed to blackout all displays ({}/{} succeeded)", succeeded, attempted));
        roll_back(true);
        return false;
    }
    s.privacy_active = true;
    return true;
}

// On the main thread, with privacy_lock held.
bool turn_off()
{
    // Turning off a mode that is not on counts as success and leaves the displays alone.
    if (!state().privacy_active) {
        return true;
    }
    return end_mode();
}

bool set_on_main_thread(bool on)
{
    std::lock_guard lock{state().privacy_lock};
    return on ? turn_on() : turn_off();
}

} // namespace

extern "C" bool MacSetPrivacyMode(bool on)
{
    auto& queue = main_queue();
    // A synchronous hop from the main thread to its own queue would wait for itself forever, so
    // that case calls straight through.
    if (queue.is_main_thread()) {
        return set_on_main_thread(on);
    }
    bool result = false;
    // sync returns only after the block has run, so capturing result by reference is sound and the
    // value is set when it is read.
    queue.sync([&] { result = set_on_main_thread(on); });
    return result;
}

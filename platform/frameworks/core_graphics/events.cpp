/*
 * Simulates event sources, events and event taps, with one process-wide world holding the taps,
 * failure switches, live counts and records. A posted event goes through deliver, which offers it
 * to the matching taps in turn, and then through record, which files a copy as passed or
 * swallowed. A tap receives events once it is enabled and its run loop source has been added to
 * the main run loop. Two mutexes protect this: `delivery` spans the callbacks and `mutex` guards
 * the data, and where both are needed `delivery` is taken first. Tap callbacks run without
 * `mutex`, so they can create, change and release events.
 */
#include "events.h"

#include <algorithm>
#include <mutex>

namespace platform::frameworks::cg {

// `enabled` and `in_run_loop` are independent switches, and deliver requires both.
struct Tap
{
    TapLocation location = kHIDEventTap;
    std::uint64_t mask = 0;
    TapCallback callback = nullptr;
    void* user_info = nullptr;
    bool enabled = false;
    bool in_run_loop = false;
};

// Points at the tap without owning it, so the tap must be alive whenever the source is added to or
// removed from the run loop.
struct RunLoopSource
{
    Tap* tap = nullptr;
};

namespace {

// The live counts follow objects that callers still hold; the records hold copies of event data,
// so they stay readable after the event is released.
struct World
{
    std::mutex mutex;
    // Held while tap callbacks run, so that a tap is never freed under its own callback.
    std::mutex delivery;
    bool fail_sources = false;
    bool fail_events = false;
    bool fail_taps = false;
    Point pointer;
    std::vector<Tap*> taps;
    std::vector<events::Posted> passed;
    std::vector<events::Posted> swallowed;
    std::size_t live_events = 0;
    std::size_t live_sources = 0;
    std::size_t live_run_loop_sources = 0;
    std::size_t taps_created = 0;
};

World& world()
{
    static World instance;
    return instance;
}

Event* new_event(EventSource* source, EventData data)
{
    std::lock_guard lock{world().mutex};
    // Checked before anything is counted or allocated, so a failed creation leaves live_events
    // unchanged.
    if (world().fail_events) {
        return nullptr;
    }
    // Stamps the source's state into the event, with the combined session state standing in when
    // there is no source. A value already in that field is overwritten.
    data.fields[kEventSourceStateID] = source ? source->state : kSourceStateCombinedSession;
    ++world().live_events;
    auto* event = new Event;
    event->data = std::move(data);
    return event;
}

bool in_mask(std::uint64_t mask, EventType type)
{
    // The range check keeps the shift defined and shuts out the negative "tap disabled" types. A
    // key-down event, type 10, passes when bit 10 (value 1024) of the mask is set.
    return type >= 0 && type < 64 && (mask >> type & 1u) != 0;
}

// Runs the event through the enabled taps of its location; true when it got past all of them.
bool deliver(TapLocation location, Event* event)
{
    // Held until the last callback returns, so release(Tap*) waits for it. The mutex is not
    // recursive, so a callback must not post an event or release a tap.
    std::lock_guard delivering{world().delivery};
    // The taps are picked under the lock but called without it, because callbacks may use
    // functions that take `mutex`. A tap disabled by an earlier callback in the same delivery is
    // still called.
    std::vector<Tap*> taps;
    {
        std::lock_guard lock{world().mutex};
        for (Tap* tap : world().taps) {
            if (tap->location == location && tap->enabled && tap->in_run_loop && in_mask(tap->mask, event->data.type)) {
                taps.push_back(tap);
            }
        }
    }
    for (Tap* tap : taps) {
        Event* result = tap->callback(nullptr, event->data.type, event, tap->user_info);
        // A null result swallows the event and the later taps never see it. Any other result lets
        // the original event go on to the next tap.
        if (!result) {
            return false;
        }
    }
    return true;
}

void record(TapLocation location, const Event* event, bool passed)
{
    std::lock_guard lock{world().mutex};
    (passed ? world().passed : world().swallowed).push_back({location, event->data});
}

} // namespace

std::int64_t EventData::field(EventField f) const
{
    // Looks up with find, so that reading an unset field gives 0 without adding an entry.
    auto it = fields.find(f);
    return it == fields.end() ? 0 : it->second;
}

EventSource* create_event_source(SourceState state)
{
    std::lock_guard lock{world().mutex};
    if (world().fail_sources) {
        return nullptr;
    }
    ++world().live_sources;
    auto* source = new EventSource;
    source->state = state;
    return source;
}

void retain(EventSource* source)
{
    source->references.fetch_add(1);
}

void release(EventSource* source)
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // Null is accepted and ignored here, whereas retain needs a real source.
    if (source && source->references.fetch_sub(1) == 1) {
        delete source;
        std::lock_guard lock{world().mutex};
        --world().live_sources;
    }
}

Event* create_event(EventSource* source)
{
    EventData data;
    {
        // The inner scope gives the lock back before new_event takes the same mutex.
        std::lock_guard lock{world().mutex};
        data.location = world().pointer;
    }
    return new_event(source, std::move(data));
}

// The flags the system puts on keyboard events of its own accord: non-coalesced on every key,
// secondary-Fn on the function and navigation keys, numeric-pad too on the arrows.
static EventFlags system_key_flags(std::uint16_t keycode)
{
    constexpr EventFlags kNonCoalesced = 0x100, kNumericPad = 0x200000, kSecondaryFn = 0x800000;
    // The arrows are tested first because they carry one flag more: keycode 123 gives 0xA00100.
    if (keycode >= 123 && keycode <= 126) {
        return kNonCoalesced | kNumericPad | kSecondaryFn;
    }
    // Keycode 122 lies in the range and gives 0x800100; 102 is one of the gaps in it and gives
    // just 0x100. Codes 64, 79 and 80 belong to the group but lie outside the range.
    const bool function_or_navigation = (keycode >= 96 && keycode <= 122 && keycode != 102 && keycode != 104 &&
                                         keycode != 108 && keycode != 110 && keycode != 112) ||
                                        keycode == 64 || keycode == 79 || keycode == 80;
    return function_or_navigation ? kNonCoalesced | kSecondaryFn : kNonCoalesced;
}

Event* create_keyboard_event(EventSource* source, std::uint16_t keycode, bool key_down)
{
    EventData data;
    data.flags = system_key_flags(keycode);
    data.type = key_down ? kEventKeyDown : kEventKeyUp;
    data.key_down = key_down;
    data.fields[kKeyboardEventKeycode] = keycode;
    return new_event(source, std::move(data));
}

Event* create_mouse_event(EventSource* source, EventType type, Point location, MouseButton button)
{
    EventData data;
    data.type = type;
    data.location = location;
    data.mouse_button = button;
    return new_event(source, std::move(data));
}

Event* create_scroll_wheel_event2(EventSource* source, std::int32_t units, std::uint32_t wheel_count,
                                  std::int32_t wheel1, std::int32_t wheel2)
{
    EventData data;
    data.type = kEventScrollWheel;
    data.scroll_units = units;
    data.wheel_count = wheel_count;
    data.wheel1 = wheel1;
    data.wheel2 = wheel2;
    return new_event(source, std::move(data));
}

void retain(Event* event)
{
    event->references.fetch_add(1);
}

void release(Event* event)
{
    // Deletes on the last reference, when the old count was 1, and only then lowers the live
    // count. Null is ignored.
    if (event && event->references.fetch_sub(1) == 1) {
        delete event;
        std::lock_guard lock{world().mutex};
        --world().live_events;
    }
}

Point event_location(const Event* event)
{
    return event->data.location;
}

EventFlags event_flags(const Event* event)
{
    return event->data.flags;
}

void event_set_flags(Event* event, EventFlags flags)
{
    event->data.flags = flags;
}

std::int64_t event_integer_field(const Event* event, EventField field)
{
    return event->data.field(field);
}

void event_set_integer_field(Event* event, EventField field, std::int64_t value)
{
    event->data.fields[field] = value;
}

void post(TapLocation location, Event* event)
{
    // deliver finishes before record is entered, so the record shows the event as the taps left
    // it, with any flags or fields they changed. The caller keeps its reference.
    record(location, event, deliver(location, event));
}

Tap* create_tap(TapLocation location, std::uint32_t, std::uint32_t, std::uint64_t mask, TapCallback callback,
                void* user_info)
{
    std::lock_guard lock{world().mutex};
    if (world().fail_taps) {
        return nullptr;
    }
    // A new tap starts enabled but outside the run loop, so it gets nothing until its source is
    // added. The two unnamed parameters have no effect: taps are appended and run in order of
    // creation.
    auto* tap = new Tap{location, mask, callback, user_info, true, false};
    world().taps.push_back(tap);
    ++world().taps_created;
    return tap;
}

RunLoopSource* create_run_loop_source(Tap* tap, std::int32_t)
{
    std::lock_guard lock{world().mutex};
    ++world().live_run_loop_sources;
    return new RunLoopSource{tap};
}

void add_to_main_run_loop(RunLoopSource* source)
{
    std::lock_guard lock{world().mutex};
    source->tap->in_run_loop = true;
}

void remove_from_main_run_loop(RunLoopSource* source)
{
    std::lock_guard lock{world().mutex};
    source->tap->in_run_loop = false;
}

void tap_enable(Tap* tap, bool enable)
{
    std::lock_guard lock{world().mutex};
    tap->enabled = enable;
}

bool tap_is_enabled(const Tap* tap)
{
    std::lock_guard lock{world().mutex};
    return tap->enabled;
}

void release(Tap* tap)
{
    // Waits for running callbacks to end, then takes `mutex`, in the same order as deliver. Taking
    // them the other way round could deadlock with a delivery in progress.
    std::lock_guard delivering{world().delivery};
    std::lock_guard lock{world().mutex};
    std::erase(world().taps, tap);
    delete tap;
}

void release(RunLoopSource* source)
{
    // Leaves the tap's `in_run_loop` as it is; remove_from_main_run_loop is what stops delivery.
    std::lock_guard lock{world().mutex};
    --world().live_run_loop_sources;
    delete source;
}

namespace events {

void reset()
{
    std::lock_guard lock{world().mutex};
    auto& w = world();
    // Live counts and the list of taps are left out of the reset, since callers may still hold
    // those objects and will release them later.
    w.fail_sources = w.fail_events = w.fail_taps = false;
    w.pointer = {};
    w.passed.clear();
    w.swallowed.clear();
    w.taps_created = 0;
}

void fail_source_creation(bool fail)
{
    std::lock_guard lock{world().mutex};
    world().fail_sources = fail;
}

void fail_event_creation(bool fail)
{
    std::lock_guard lock{world().mutex};
    world().fail_events = fail;
}

void fail_tap_creation(bool fail)
{
    std::lock_guard lock{world().mutex};
    world().fail_taps = fail;
}

void set_pointer_location(Point location)
{
    std::lock_guard lock{world().mutex};
    world().pointer = location;
}

void inject_hardware_event(EventData data)
{
    // The event lives on the stack and is not part of live_events. A callback must balance its own
    // retains and releases, as dropping the initial reference would delete a stack object.
    Event event;
    event.data = std::move(data);
    // Overrides whatever source state the caller put in the data, so the event reads as hardware
    // input.
    event.data.fields[kEventSourceStateID] = kSourceStateHIDSystem;
    post(kHIDEventTap, &event);
}

void report_taps_disabled(EventType reason)
{
    std::lock_guard delivering{world().delivery};
    std::vector<Tap*> taps;
    {
        std::lock_guard lock{world().mutex};
        for (Tap* tap : world().taps) {
            // Neither the mask nor `enabled` is checked: the notice reaches taps that did not ask
            // for its type, and ones already disabled.
            if (tap->location == kHIDEventTap && tap->in_run_loop) {
                // Disabled before the callbacks run, so a callback that answers the notice with
                // tap_enable leaves its tap enabled.
                tap->enabled = false;
                taps.push_back(tap);
            }
        }
    }
    for (Tap* tap : taps) {
        Event event;
        event.data.type = reason;
        Event* result = tap->callback(nullptr, reason, &event, tap->user_info);
        // Counts as passed only if the callback hands back the very event it was given; null or
        // another event is recorded as swallowed. There is one record per tap.
        record(kHIDEventTap, &event, result == &event);
    }
}

std::vector<Posted> passed()
{
    std::lock_guard lock{world().mutex};
    return world().passed;
}

std::vector<Posted> swallowed()
{
    std::lock_guard lock{world().mutex};
    return world().swallowed;
}

void clear_records()
{
    std::lock_guard lock{world().mutex};
    world().passed.clear();
    world().swallowed.clear();
}

std::size_t live_events()
{
    std::lock_guard lock{world().mutex};
    return world().live_events;
}

std::size_t live_sources()
{
    std::lock_guard lock{world().mutex};
    return world().live_sources;
}

std::size_t live_taps()
{
    std::lock_guard lock{world().mutex};
    return world().taps.size();
}

std::size_t live_run_loop_sources()
{
    std::lock_guard lock{world().mutex};
    return world().live_run_loop_sources;
}

std::size_t active_taps()
{
    std::lock_guard lock{world().mutex};
    // Uses the same two conditions as deliver, but across all locations and without regard to
    // masks.
    return static_cast<std::size_t>(
        std::count_if(world().taps.begin(), world().taps.end(), [](Tap* t) { return t->enabled && t->in_run_loop; }));
}

std::size_t taps_created()
{
    std::lock_guard lock{world().mutex};
    return world().taps_created;
}

} // namespace events

} // namespace platform::frameworks::cg

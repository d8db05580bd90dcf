#pragma once

// CoreGraphics events, event sources, posting and event taps, with the Mac's numbers (event
// types, fields, flags, tap locations). Events and sources are counted references as on the Mac;
// the Linux side counts every live one, so tests see a leak. Posting at the HID location runs
// the enabled HID taps, which may swallow the event; what passed and what was swallowed is
// recorded, and tests inject "hardware" events (source state 1) into the same path.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace platform::frameworks::cg {

using EventType = std::int32_t;
constexpr EventType kEventNull = 0;
constexpr EventType kEventLeftMouseDown = 1;
constexpr EventType kEventLeftMouseUp = 2;
constexpr EventType kEventRightMouseDown = 3;
constexpr EventType kEventRightMouseUp = 4;
constexpr EventType kEventMouseMoved = 5;
constexpr EventType kEventLeftMouseDragged = 6;
constexpr EventType kEventRightMouseDragged = 7;
constexpr EventType kEventKeyDown = 10;
constexpr EventType kEventKeyUp = 11;
constexpr EventType kEventFlagsChanged = 12;
constexpr EventType kEventScrollWheel = 22;
constexpr EventType kEventTabletPointer = 23;
constexpr EventType kEventTabletProximity = 24;
constexpr EventType kEventOtherMouseDown = 25;
constexpr EventType kEventOtherMouseUp = 26;
constexpr EventType kEventOtherMouseDragged = 27;
constexpr EventType kEventTapDisabledByTimeout = -2;
constexpr EventType kEventTapDisabledByUserInput = -1;

using EventField = std::int32_t;
constexpr EventField kKeyboardEventKeycode = 9;
constexpr EventField kEventSourceUserData = 42;
constexpr EventField kEventSourceStateID = 45;

using SourceState = std::int32_t;
constexpr SourceState kSourceStatePrivate = -1;
constexpr SourceState kSourceStateCombinedSession = 0;
constexpr SourceState kSourceStateHIDSystem = 1;

using TapLocation = std::uint32_t;
constexpr TapLocation kHIDEventTap = 0;
constexpr TapLocation kSessionEventTap = 1;
constexpr TapLocation kAnnotatedSessionEventTap = 2;
constexpr std::uint32_t kHeadInsertEventTap = 0;
constexpr std::uint32_t kEventTapOptionDefault = 0;

using EventFlags = std::uint64_t;
using MouseButton = std::uint32_t;
constexpr std::int32_t kScrollEventUnitPixel = 0;

struct Point
{
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct EventSource
{
    SourceState state = kSourceStateCombinedSession;
    std::atomic<int> references{1};
};

// One event's state. Integer fields not set read 0.
struct EventData
{
    EventType type = kEventNull;
    EventFlags flags = 0;
    Point location;
    std::map<EventField, std::int64_t> fields;
    MouseButton mouse_button = 0;
    bool key_down = false;
    std::int32_t scroll_units = 0;
    std::uint32_t wheel_count = 0;
    std::int32_t wheel1 = 0;
    std::int32_t wheel2 = 0;

    std::int64_t field(EventField f) const;
};

struct Event
{
    EventData data;
    std::atomic<int> references{1};
};

// CGEventSourceCreate; none when creation was made to fail.
EventSource* create_event_source(SourceState state);
void retain(EventSource* source);
void release(EventSource* source);

// Events carry the source state of their source in field 45. None when creation was made to fail.
Event* create_event(EventSource* source); // at the current pointer location
Event* create_keyboard_event(EventSource* source, std::uint16_t keycode, bool key_down);
Event* create_mouse_event(EventSource* source, EventType type, Point location, MouseButton button);
Event* create_scroll_wheel_event2(EventSource* source, std::int32_t units, std::uint32_t wheel_count,
                                  std::int32_t wheel1, std::int32_t wheel2);
void retain(Event* event);
void release(Event* event);
Point event_location(const Event* event);
EventFlags event_flags(const Event* event);
void event_set_flags(Event* event, EventFlags flags);
std::int64_t event_integer_field(const Event* event, EventField field);
void event_set_integer_field(Event* event, EventField field, std::int64_t value);
// CGEventPost: the event is not consumed.
void post(TapLocation location, Event* event);

struct Tap;
struct RunLoopSource;
using TapProxy = void*;
using TapCallback = Event* (*)(TapProxy proxy, EventType type, Event* event, void* user_info);

// CGEventTapCreate; none when creation was made to fail.
Tap* create_tap(TapLocation location, std::uint32_t placement, std::uint32_t options, std::uint64_t mask,
                TapCallback callback, void* user_info);
// CFMachPortCreateRunLoopSource for the tap's port.
RunLoopSource* create_run_loop_source(Tap* tap, std::int32_t order);
// CFRunLoopAddSource / CFRunLoopRemoveSource on the main run loop, common modes.
void add_to_main_run_loop(RunLoopSource* source);
void remove_from_main_run_loop(RunLoopSource* source);
void tap_enable(Tap* tap, bool enable);
bool tap_is_enabled(const Tap* tap);
void release(Tap* tap);
void release(RunLoopSource* source);

// The Linux side: what tests set up and read back.
namespace events {

struct Posted
{
    TapLocation location = kHIDEventTap;
    EventData event;
};

void reset();
void fail_source_creation(bool fail);
void fail_event_creation(bool fail);
void fail_tap_creation(bool fail);
void set_pointer_location(Point location);
// A keyboard or mouse event from the hardware (source state 1), posted at the HID location.
void inject_hardware_event(EventData event);
// The system reports every HID tap disabled (type -1 or -2) and disables it.
void report_taps_disabled(EventType reason);

// Events that got past every tap at their location, and those a tap swallowed.
std::vector<Posted> passed();
std::vector<Posted> swallowed();
void clear_records();

std::size_t live_events();
std::size_t live_sources();
std::size_t live_taps();
std::size_t live_run_loop_sources();
// Taps that receive events: enabled, with their source in the main run loop.
std::size_t active_taps();
std::size_t taps_created();

} // namespace events

} // namespace platform::frameworks::cg

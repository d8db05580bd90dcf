/*
 * Keeps a process-wide, mutex-guarded table of simulated displays and serves both the
 * CoreGraphics-style calls and the `displays` functions that drive it. Reads and writes of gamma
 * tables look the display up through online_display, so a removed display is refused although its
 * entry stays for later inspection. Adding, removing or changing the mode of a display ends in
 * notify, which runs the registered callbacks after the lock is dropped. The mutex is not
 * recursive, so no function here may call another locking one while it holds the lock.
 */
#include "displays.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace platform::frameworks::cg {

namespace {

// One display's state. `current` is what reads return, `factory` is what restores copy back, and
// `writes` grows by one for each successful set_transfer_table. The entry outlives removal with
// `online` false, which keeps `current` and `writes` readable.
struct Display
{
    std::optional<std::string> uuid;
    std::uint32_t capacity = 0;
    displays::Table factory;
    displays::Table current;
    bool online = true;
    Error read_error = kSuccess;
    Error write_error = kSuccess;
    std::vector<displays::Table> writes;
};

// `order` holds the ids that online_displays reports, while `displays` also keeps offline entries,
// so the two can differ in size.
struct World
{
    std::mutex mutex;
    // Online order is insertion order, as the list keeps it.
    std::vector<DisplayId> order;
    std::map<DisplayId, Display> displays;
    std::vector<std::pair<ReconfigurationCallback, void*>> callbacks;
    std::size_t colorsync_restores = 0;
};

World& world()
{
    static World instance;
    return instance;
}

// Notices run without the table's lock: the callbacks call back into the display calls.
void notify(DisplayId id, std::uint32_t flags)
{
    // Working on a copy lets a callback register or remove callbacks without invalidating the
    // loops. A callback removed during a notice is still called for the rest of that notice.
    std::vector<std::pair<ReconfigurationCallback, void*>> callbacks;
    {
        std::lock_guard lock{world().mutex};
        callbacks = world().callbacks;
    }
    // Two passes, so that all callbacks have seen the begin flag before the first one gets the
    // final flags.
    for (const auto& [callback, user] : callbacks) {
        callback(id, kDisplayBeginConfigurationFlag, user);
    }
    for (const auto& [callback, user] : callbacks) {
        callback(id, flags, user);
    }
}

// The caller must hold the world's mutex and use the pointer only while holding it, since it
// points into the map.
Display* online_display(World& w, DisplayId id)
{
    auto it = w.displays.find(id);
    if (it == w.displays.end() || !it->second.online) {
        return nullptr;
    }
    return &it->second;
}

} // namespace

std::vector<DisplayId> online_displays()
{
    std::lock_guard lock{world().mutex};
    return world().order;
}

std::optional<std::string> display_uuid(DisplayId display)
{
    std::lock_guard lock{world().mutex};
    const Display* d = online_display(world(), display);
    // An offline or unknown display gives the same empty answer as an online one without a UUID.
    if (!d) {
        return std::nullopt;
    }
    return d->uuid;
}

std::uint32_t gamma_table_capacity(DisplayId display)
{
    std::lock_guard lock{world().mutex};
    const Display* d = online_display(world(), display);
    return d ? d->capacity : 0;
}

Error get_transfer_table(DisplayId display, std::uint32_t capacity, float* red, float* green, float* blue,
                         std::uint32_t* sample_count)
{
    std::lock_guard lock{world().mutex};
    const Display* d = online_display(world(), display);
    // An unknown display is reported ahead of an injected read error. On either error the caller's
    // arrays and `sample_count` are left untouched.
    if (!d) {
        return kErrorIllegalArgument;
    }
    if (d->read_error != kSuccess) {
        return d->read_error;
    }
    // The stored table's length sets the limit, not the display's `capacity` field: asking for 256
    // of 1024 samples copies the first 256, and asking for 1024 of 256 copies 256. Red's length
    // stands for all three channels, so green and blue must be at least as long.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(capacity, d->current.red.size()));
    std::copy_n(d->current.red.begin(), n, red);
    std::copy_n(d->current.green.begin(), n, green);
    std::copy_n(d->current.blue.begin(), n, blue);
    *sample_count = n;
    return kSuccess;
}

Error set_transfer_table(DisplayId display, std::uint32_t size, const float* red, const float* green, const float* blue)
{
    std::lock_guard lock{world().mutex};
    Display* d = online_display(world(), display);
    if (!d) {
        return kErrorIllegalArgument;
    }
    // A failing write returns before anything is stored, so neither `current` nor `writes`
    // changes.
    if (d->write_error != kSuccess) {
        return d->write_error;
    }
    // Copies the samples, so the caller's arrays may go away afterwards. Each pointer must have
    // `size` readable floats.
    d->current = {{red, red + size}, {green, green + size}, {blue, blue + size}};
    d->writes.push_back(d->current);
    return kSuccess;
}

void restore_colorsync()
{
    std::lock_guard lock{world().mutex};
    for (auto& [id, d] : world().displays) {
        if (d.online) {
            d.current = d.factory;
        }
    }
    // Counts calls, not displays: one call with three displays online, or with none, adds 1.
    ++world().colorsync_restores;
}

Error register_reconfiguration_callback(ReconfigurationCallback callback, void* user_info)
{
    std::lock_guard lock{world().mutex};
    world().callbacks.emplace_back(callback, user_info);
    return kSuccess;
}

Error remove_reconfiguration_callback(ReconfigurationCallback callback, void* user_info)
{
    std::lock_guard lock{world().mutex};
    auto& callbacks = world().callbacks;
    // Callback and user_info must both match. Just the first match is erased, so a pair registered
    // twice is notified twice and needs two removals.
    auto it = std::find(callbacks.begin(), callbacks.end(), std::pair{callback, user_info});
    if (it == callbacks.end()) {
        return kErrorIllegalArgument;
    }
    callbacks.erase(it);
    return kSuccess;
}

namespace displays {

Table ramp(std::uint32_t n, float top)
{
    Table table;
    for (std::uint32_t i = 0; i < n; ++i) {
        // A single sample would divide by zero, so it takes `top` itself. With n = 3 and top = 1,
        // red is 0, 0.5, 1, green 0, 0.45, 0.9 and blue 0, 0.4, 0.8, which makes the channels tell
        // apart.
        const float v = n > 1 ? top * static_cast<float>(i) / static_cast<float>(n - 1) : top;
        table.red.push_back(v);
        table.green.push_back(v * 0.9f);
        table.blue.push_back(v * 0.8f);
    }
    return table;
}

void reset()
{
    std::lock_guard lock{world().mutex};
    world().order.clear();
    world().displays.clear();
    world().callbacks.clear();
    world().colorsync_restores = 0;
}

void add_display(DisplayId id, std::optional<std::string> uuid, std::uint32_t capacity, Table factory)
{
    {
        std::lock_guard lock{world().mutex};
        Display d;
        d.uuid = std::move(uuid);
        d.capacity = capacity;
        // The copy to `current` has to come before `factory` is moved from.
        d.current = factory;
        d.factory = std::move(factory);
        // Adding a known id replaces its whole entry, which drops earlier writes and injected
        // errors. An id still online keeps its place in the order; one that was removed goes to
        // the end.
        world().displays[id] = std::move(d);
        auto& order = world().order;
        if (std::find(order.begin(), order.end(), id) == order.end()) {
            order.push_back(id);
        }
    }
    // Sent after the block above has released the lock, because notify takes it again.
    notify(id, kDisplayAddFlag);
}

void remove_display(DisplayId id)
{
    {
        std::lock_guard lock{world().mutex};
        auto it = world().displays.find(id);
        if (it != world().displays.end()) {
            // Marked rather than erased, so current_table and table_writes can still answer for
            // it.
            it->second.online = false;
        }
        std::erase(world().order, id);
    }
    notify(id, kDisplayRemoveFlag);
}

void set_mode(DisplayId id)
{
    notify(id, kDisplaySetModeFlag);
}

void system_restores_gamma(DisplayId id)
{
    std::lock_guard lock{world().mutex};
    // Unlike restore_colorsync, this touches one display and leaves the restore counter alone.
    if (Display* d = online_display(world(), id)) {
        d->current = d->factory;
    }
}

void set_current_table(DisplayId id, Table table)
{
    std::lock_guard lock{world().mutex};
    // Works on offline displays too, and bypasses both `writes` and an injected write error.
    if (auto it = world().displays.find(id); it != world().displays.end()) {
        it->second.current = std::move(table);
    }
}

void fail_reads(DisplayId id, Error error)
{
    std::lock_guard lock{world().mutex};
    world().displays[id].read_error = error;
}

void fail_writes(DisplayId id, Error error)
{
    std::lock_guard lock{world().mutex};
    world().displays[id].write_error = error;
}

std::optional<Table> current_table(DisplayId id)
{
    std::lock_guard lock{world().mutex};
    auto it = world().displays.find(id);
    if (it == world().displays.end()) {
        return std::nullopt;
    }
    return it->second.current;
}

bool blacked_out(DisplayId id)
{
    auto table = current_table(id);
    // An unknown display or one with an empty red channel does not count as blacked out; without
    // this check all_of would be true for empty channels.
    if (!table || table->red.empty()) {
        return false;
    }
    auto zero = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float f) { return f == 0; });
    };
    return zero(table->red) && zero(table->green) && zero(table->blue);
}

std::size_t colorsync_restores()
{
    std::lock_guard lock{world().mutex};
    return world().colorsync_restores;
}

std::size_t registered_callbacks()
{
    std::lock_guard lock{world().mutex};
    return world().callbacks.size();
}

std::vector<Table> table_writes(DisplayId id)
{
    std::lock_guard lock{world().mutex};
    auto it = world().displays.find(id);
    return it == world().displays.end() ? std::vector<Table>{} : it->second.writes;
}

} // namespace displays

} // namespace platform::frameworks::cg

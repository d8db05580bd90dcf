#pragma once

// CoreGraphics displays and their gamma transfer tables, as the privacy mode uses them. The
// calls keep the Mac's shapes (error codes, a table read into caller arrays, a C callback for
// reconfiguration notices). On Linux the displays are a process-wide table that tests fill and
// change; it holds per display its UUID (or none), table capacity, current and factory tables.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::frameworks::cg {

using DisplayId = std::uint32_t;
using Error = std::int32_t;
constexpr Error kSuccess = 0;
constexpr Error kErrorFailure = 1000;
constexpr Error kErrorIllegalArgument = 1001;

// Reconfiguration notice flags.
constexpr std::uint32_t kDisplayBeginConfigurationFlag = 1u << 0;
constexpr std::uint32_t kDisplaySetModeFlag = 1u << 3;
constexpr std::uint32_t kDisplayAddFlag = 1u << 4;
constexpr std::uint32_t kDisplayRemoveFlag = 1u << 5;

using ReconfigurationCallback = void (*)(DisplayId display, std::uint32_t flags, void* user_info);

// CGGetOnlineDisplayList, asked for the count first and then for a list of that size.
std::vector<DisplayId> online_displays();
// CGDisplayCreateUUIDFromDisplayID and CFUUIDCreateString; none when the display has no UUID.
std::optional<std::string> display_uuid(DisplayId display);
std::uint32_t gamma_table_capacity(DisplayId display);
// CGGetDisplayTransferByTable: fills up to `capacity` samples of each channel, tells how many.
Error get_transfer_table(DisplayId display, std::uint32_t capacity, float* red, float* green, float* blue,
                         std::uint32_t* sample_count);
// CGSetDisplayTransferByTable.
Error set_transfer_table(DisplayId display, std::uint32_t size, const float* red, const float* green,
                         const float* blue);
// CGDisplayRestoreColorSyncSettings: every display gets its factory table back.
void restore_colorsync();
Error register_reconfiguration_callback(ReconfigurationCallback callback, void* user_info);
Error remove_reconfiguration_callback(ReconfigurationCallback callback, void* user_info);

// The Linux displays: what tests set up and read back.
namespace displays {

struct Table
{
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    bool operator==(const Table&) const = default;
};

// A ramp of `n` samples per channel from 0 to `top`.
Table ramp(std::uint32_t n, float top = 1.0f);

void reset();
// Adds a display (notices: begin, then added). Its current table starts as the factory table.
void add_display(DisplayId id, std::optional<std::string> uuid, std::uint32_t capacity, Table factory);
// Removes it (notices: begin, then removed).
void remove_display(DisplayId id);
// A mode change (notices: begin, then set-mode).
void set_mode(DisplayId id);
// The system puts the factory table back by itself, as it may after a reconfiguration.
void system_restores_gamma(DisplayId id);
void set_current_table(DisplayId id, Table table);
// Errors the next reads or writes of a display's table return (kSuccess: no error).
void fail_reads(DisplayId id, Error error);
void fail_writes(DisplayId id, Error error);

// A display's current table; also for a display that went offline (its last state).
std::optional<Table> current_table(DisplayId id);
bool blacked_out(DisplayId id);
std::size_t colorsync_restores();
std::size_t registered_callbacks();
// Every table loaded on the display, in order (ColorSync's restores are not loads).
std::vector<Table> table_writes(DisplayId id);

} // namespace displays

} // namespace platform::frameworks::cg

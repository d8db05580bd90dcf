#pragma once

// The devices trusted to skip the two-factor check: the rows as the core lists them, and the
// dialog that shows them and deletes a selection. Rows are distinct objects: the selection holds
// each row's own `hwid`, so two rows with equal bytes are selected one by one.

#include <dialog_manager.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using Hwid = std::shared_ptr<const std::vector<std::uint8_t>>;

struct TrustedDevice
{
    // A trusted device is valid this long after `time`.
    static constexpr std::int64_t kValidMs = 7'776'000'000;

    // Every member present with its type: "hwid" bytes 0..255, "time" an integer, the rest texts.
    static std::optional<TrustedDevice> fromJson(const nlohmann::json& json, std::string& error);
    // The core's list, newest first.
    static Task<std::vector<TrustedDevice>> get(UiInstance& instance);

    // Whole days left at `nowMs`, an exact half rounding up; "0" once expired.
    std::string daysRemaining(std::int64_t nowMs) const;

    // Identity of the hwid: a row equals only itself.
    bool operator==(const TrustedDevice&) const = default;

    Hwid hwid;
    std::int64_t time = 0;
    std::string id;
    std::string name;
    std::string platform;
};

// The rows of the core's text up to the first bad element, newest first, and what was wrong.
struct TrustedDeviceRows
{
    std::vector<TrustedDevice> devices;
    std::optional<std::string> error;
};
TrustedDeviceRows parseTrustedDevices(std::string_view text);

// What the management dialog shows and selects, shared with the deletion under way.
struct TrustedDeviceSelection
{
    RxList<TrustedDevice> devices;
    RxList<Hwid> selected;
};

// Reads the devices, then shows "Manage trusted devices".
Task<void> manageTrustedDeviceDialog(UiInstance& instance);
// The select-all box, "Platform", "ID", "Username", "Days remaining" and a row per device.
QWidget* trustedDevicesTable(UiInstance& instance, std::shared_ptr<TrustedDeviceSelection> lists);
// Asks "Confirm Delete?", then clears every device (all selected) or removes the selection.
void confrimDeleteTrustedDevicesDialog(UiInstance& instance, std::shared_ptr<TrustedDeviceSelection> lists);

} // namespace ui

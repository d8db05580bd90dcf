/*
 * Shows the trusted devices in a table and deletes the selected ones through the core. The core's
 * JSON text is parsed into rows, which go into a shared pair of observable lists: the devices and
 * the selection. Check boxes write to the selection alone, and the table and the Delete button
 * follow its change signal. A confirmed deletion calls the core first, then shortens the devices,
 * which rebuilds the table, and finally empties the selection. Rows are identified by the pointer
 * to their bytes, so copies of a device still match while two devices with equal bytes stay apart.
 */
#include "trusted_devices.h"

#include "dialog_parts.h"

#include <common_dialogs.h>
#include <custom_alert_dialog.h>
#include <ffi.h>
#include <platform_ffi.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <chrono>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::settings_dialogs";
constexpr std::int64_t kDayMs = 86'400'000;
constexpr int kDialogWidth = 500;
constexpr const char* kColumns[] = {"Platform", "ID", "Username", "Days remaining"};

std::int64_t wallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Compares shared pointers, not bytes: each parsed row has its own allocation, which serves as its
// identity.
bool contains(const std::vector<Hwid>& list, const Hwid& hwid)
{
    return std::find(list.begin(), list.end(), hwid) != list.end();
}

// Null when the instance has no global FFI; both callers then show nothing.
OverlayDialogManager* globalManager(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    return root ? &root->dialogManager() : nullptr;
}

// Rows and check boxes in a grid; the font shrinks until the whole table fits the width.
class DeviceTable : public QWidget
{
public:
    DeviceTable(UiInstance& instance, std::shared_ptr<TrustedDeviceSelection> lists)
        : m_instance(instance)
        , m_lists(std::move(lists))
    {
        setObjectName("trustedDevicesTable");
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(24);
        m_grid->setVerticalSpacing(8);
        // Kept before any shrinking, so each rebuild measures from the full size and a table that
        // has become narrower can grow back.
        m_baseFont = font();
        fill();
        // With `this` as context the connections end with the table, even if a running deletion
        // still holds the lists.
        connect(&m_lists->devices, &RxBase::changed, this, [this] { fill(); });
        connect(&m_lists->selected, &RxBase::changed, this, [this] { showSelection(); });
    }

private:
    // Rebuilds the whole grid and deletes the old boxes at once. A click handler must therefore
    // write to the selection only: changing the devices there would delete the box whose signal is
    // still being delivered.
    void fill()
    {
        // takeAt hands over the layout item but not its widget, so each needs its own delete.
        while (QLayoutItem* item = m_grid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_rowBoxes.clear();
        m_all = new QCheckBox;
        m_all->setObjectName("selectAll");
        // `clicked` comes from the user alone, whereas `toggled` would also fire for the
        // setChecked calls in showSelection and feed the selection back into itself.
        connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
            std::vector<Hwid> all;
            if (on) {
                for (const auto& device : m_lists->devices.get()) {
                    all.push_back(device.hwid);
                }
            }
            m_lists->selected.set(std::move(all));
        });
        m_grid->addWidget(m_all, 0, 0);
        for (int c = 0; c < 4; ++c) {
            auto* header = new QLabel(QString::fromStdString(translate(m_instance, kColumns[c])));
            QFont bold = header->font();
            bold.setWeight(QFont::DemiBold);
            header->setFont(bold);
            m_grid->addWidget(header, 0, c + 1);
        }
        // Read once, so the rows of one build are counted from the same moment.
        const std::int64_t now = wallClockMs();
        int row = 1;
        for (const auto& device : m_lists->devices.get()) {
            auto* box = new QCheckBox;
            box->setObjectName("deviceRow");
            connect(box, &QCheckBox::clicked, this, [this, hwid = device.hwid](bool on) {
                std::vector<Hwid> selected = m_lists->selected.get();
                // Erasing before adding keeps an entry from appearing twice; showSelection relies
                // on that when it compares sizes.
                selected.erase(std::remove(selected.begin(), selected.end(), hwid), selected.end());
                if (on) {
                    selected.push_back(hwid);
                }
                m_lists->selected.set(std::move(selected));
            });
            m_rowBoxes.emplace_back(box, device.hwid);
            m_grid->addWidget(box, row, 0);
            const std::string cells[] = {device.platform, device.id, device.name, device.daysRemaining(now)};
            for (int c = 0; c < 4; ++c) {
                auto* cell = new QLabel(QString::fromStdString(cells[c]));
                // The texts come from the core's data; by default a QLabel would render anything
                // that looks like markup.
                cell->setTextFormat(Qt::PlainText);
                cell->setObjectName(QString("deviceCell%1").arg(c));
                m_grid->addWidget(cell, row, c + 1);
            }
            ++row;
        }
        showSelection();
        fitWidth();
    }

    void showSelection()
    {
        const auto& selected = m_lists->selected.get();
        for (auto& [box, hwid] : m_rowBoxes) {
            box->setChecked(contains(selected, hwid));
        }
        // Equal sizes mean that every row is selected, because the selection holds each row at
        // most once. The first condition keeps the box unmarked for an empty table, where 0 equals
        // 0.
        m_all->setChecked(!selected.empty() && selected.size() == m_lists->devices.size());
    }

    // Scales the font by the ratio of allowed to natural width, rounded down: at 15 pixels and a
    // natural width of 625 it becomes 15 * 500 / 625 = 12. It stops at 8 pixels, so a very wide
    // table can still exceed the limit.
    void fitWidth()
    {
        setFont(m_baseFont);
        const int natural = sizeHint().width();
        if (natural > kDialogWidth) {
            QFont smaller = m_baseFont;
            // QFontInfo gives the pixel size in use; QFont::pixelSize is -1 for a font set in
            // points.
            smaller.setPixelSize(std::max(8, QFontInfo(m_baseFont).pixelSize() * kDialogWidth / natural));
            setFont(smaller);
            for (auto* child : findChildren<QWidget*>()) {
                child->setFont(smaller);
            }
        }
    }

    UiInstance& m_instance;
    std::shared_ptr<TrustedDeviceSelection> m_lists;
    QGridLayout* m_grid;
    QCheckBox* m_all = nullptr;
    std::vector<std::pair<QCheckBox*, Hwid>> m_rowBoxes;
    QFont m_baseFont;
};

// Holds its own share of the lists, so it can finish after the dialog has closed.
Task<void> deleteSelected(UiInstance& instance, std::shared_ptr<TrustedDeviceSelection> lists)
{
    // A copy, because the user can change the selection while the core is working; the rows
    // removed below must be those that were sent.
    const std::vector<Hwid> selected = lists->selected.get();
    if (selected.empty()) {
        co_return;
    }
    if (selected.size() == lists->devices.size()) {
        (void)co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainClearTrustedDevices(); });
        lists->devices.set({});
    } else {
        nlohmann::json removal = nlohmann::json::array();
        for (const auto& hwid : selected) {
            // Sends the bytes as numbers, one list per device, such as [[10,20,255]].
            removal.push_back(*hwid);
        }
        // The lambda refers to this string, so it has to stay in the coroutine's frame until the
        // call is done.
        const std::string json = removal.dump();
        (void)co_await callCore(instance,
                                [&json](bridge::TarnwickImpl& core) { return core.mainRemoveTrustedDevices(json); });
        std::vector<TrustedDevice> left;
        for (const auto& device : lists->devices.get()) {
            if (!contains(selected, device.hwid)) {
                left.push_back(device);
            }
        }
        lists->devices.set(std::move(left));
    }
    // Emptied after the devices, so the check marks and the Delete button are worked out once more
    // against the shortened list.
    lists->selected.set({});
}

} // namespace

// Stops at the first member that is missing or of the wrong type, describes it in `error` and
// returns none; further members are ignored.
std::optional<TrustedDevice> TrustedDevice::fromJson(const nlohmann::json& json, std::string& error)
{
    if (!json.is_object()) {
        error = "not an object";
        return std::nullopt;
    }
    TrustedDevice device;
    auto hwid = json.find("hwid");
    if (hwid == json.end() || !hwid->is_array()) {
        error = "\"hwid\" is not a list of bytes";
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (const auto& b : *hwid) {
        // The type is tested first, since get would throw for a text.
        if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
            error = "\"hwid\" is not a list of bytes";
            return std::nullopt;
        }
        bytes.push_back(std::uint8_t(b.get<std::int64_t>()));
    }
    // A fresh allocation per row, even for equal bytes, is what lets the table tell the rows
    // apart.
    device.hwid = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // JSON numbers above INT64_MAX are held as unsigned and would turn negative in the conversion
    // below, so they are refused as well.
    auto time = json.find("time");
    if (time == json.end() || !time->is_number_integer() ||
        (time->is_number_unsigned() && time->get<std::uint64_t>() > std::uint64_t(INT64_MAX))) {
        error = "\"time\" is not an integer";
        return std::nullopt;
    }
    device.time = time->get<std::int64_t>();
    for (auto [name, into] : {std::pair{"id", &device.id}, {"name", &device.name}, {"platform", &device.platform}}) {
        auto it = json.find(name);
        if (it == json.end() || !it->is_string()) {
            error = std::string("\"") + name + "\" is not a text";
            return std::nullopt;
        }
        *into = it->get<std::string>();
    }
    return device;
}

TrustedDeviceRows parseTrustedDevices(std::string_view text)
{
    TrustedDeviceRows rows;
    if (!text.empty()) {
        // The last argument turns exceptions off; malformed text comes back as a discarded value.
        const auto list = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (list.is_discarded() || !list.is_array()) {
            rows.error = "not a JSON list";
        } else {
            for (std::size_t i = 0; i < list.size(); ++i) {
                std::string error;
                auto device = TrustedDevice::fromJson(list[i], error);
                if (!device) {
                    // The index is the position in the core's list, before sorting.
                    rows.error = "element " + std::to_string(i) + ": " + error;
                    break;
                }
                rows.devices.push_back(std::move(*device));
            }
        }
    }
    // Newest first. The stable sort leaves devices with equal times in the core's order.
    std::stable_sort(rows.devices.begin(), rows.devices.end(),
                     [](const TrustedDevice& a, const TrustedDevice& b) { return a.time > b.time; });
    return rows;
}

// A failed call yields an empty list, which looks the same to the caller as having no devices; the
// log tells them apart. After a bad element the rows before it are still returned.
Task<std::vector<TrustedDevice>> TrustedDevice::get(UiInstance& instance)
{
    auto text = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetTrustedDevices(); });
    if (!text) {
        log::warn(kLogTarget, "mainGetTrustedDevices failed: " + text.error().message);
        co_return std::vector<TrustedDevice>{};
    }
    auto rows = parseTrustedDevices(text.value());
    if (rows.error) {
        log::warn(kLogTarget, "trusted devices not read to the end: " + *rows.error);
    }
    co_return std::move(rows.devices);
}

std::string TrustedDevice::daysRemaining(std::int64_t nowMs) const
{
    // In 128 bits: a time near either end of the range must not overflow.
    const __int128 remaining = __int128(time) + kValidMs - nowMs;
    if (remaining < 0) {
        return "0";
    }
    // Half a day is added before the division, which rounds halves up: 59.5 days are 5140800000
    // ms, plus 43200000 makes 5184000000, or 60 days.
    return std::to_string(std::int64_t((remaining + kDayMs / 2) / kDayMs));
}

QWidget* trustedDevicesTable(UiInstance& instance, std::shared_ptr<TrustedDeviceSelection> lists)
{
    return new DeviceTable(instance, std::move(lists));
}

// The confirmation opens over the management dialog. Its callback owns a share of the lists, and
// the deletion runs as a task of the instance, so neither needs the table to exist.
void confrimDeleteTrustedDevicesDialog(UiInstance& instance, std::shared_ptr<TrustedDeviceSelection> lists)
{
    OverlayDialogManager* manager = globalManager(instance);
    if (!manager) {
        return;
    }
    CommonConfirmDialog(
        *manager, QString::fromStdString(translate(instance, "Confirm Delete") + "?"),
        [&instance, lists] { instance.spawn(deleteSelected(instance, lists), "trusted devices: delete"); });
}

// Waits for the core's answer before showing anything, so the dialog opens with its rows in place.
Task<void> manageTrustedDeviceDialog(UiInstance& instance)
{
    auto lists = std::make_shared<TrustedDeviceSelection>();
    lists->devices.set(co_await TrustedDevice::get(instance));
    OverlayDialogManager* manager = globalManager(instance);
    if (!manager) {
        co_return;
    }
    (void)manager->show<bool>([&instance, lists](DialogContext<bool>& context) -> QWidget* {
        // Copies the context, because the reference is valid for the builder call while the
        // buttons use it later.
        auto close = [context]() mutable { context.close(); };
        auto* remove = dialogButton(instance, "Delete",
                                    [&instance, lists] { confrimDeleteTrustedDevicesDialog(instance, lists); });
        // The signal below reports later changes, so the initial state is set by hand.
        remove->setEnabled(!lists->selected.empty());
        // A weak pointer, since the connection belongs to the lists themselves: a strong one would
        // make them keep themselves alive for as long as the button exists.
        QObject::connect(&lists->selected, &RxBase::changed, remove, [remove, lists = std::weak_ptr(lists)] {
            if (auto l = lists.lock()) {
                remove->setEnabled(!l->selected.empty());
            }
        });
        AlertDialogSpec spec;
        spec.title = dialogTitle(instance, "Manage trusted devices");
        spec.content = trustedDevicesTable(instance, lists);
        // The same width fitWidth shrinks the table to; the two have to stay equal.
        spec.contentBoxConstraints = BoxConstraints::upTo(kDialogWidth);
        spec.actions = {remove, dialogButton(instance, "Close", close, DialogButtonOptions::outline())};
        spec.onCancel = close;
        return new CustomAlertDialog(instance, std::move(spec));
    });
}

} // namespace ui

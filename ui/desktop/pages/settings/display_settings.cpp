/*
 * Builds a column of option cards from values read out of the core and writes the user's choices
 * back. A rebuild ends in fill, which asks one method per card and skips a null answer. Radios,
 * the edge thickness control and the on/off rows write through writeThenRefresh, so the cards are
 * made anew from the store and show what it really holds. The quality, frame rate and trackpad
 * controls instead spawn their write on the UiInstance and leave the widgets standing. The on/off
 * rows go through the free functions here, which pick the local or the user-default store by key.
 */
#include "display_settings.h"

#include "setting_controls.h"
#include "settings_answers.h"

#include <edge_thickness_control.h>
#include <platform_ffi.h>
#include <real_text.h>
#include <setting_widgets.h>
#include <text_helpers.h>
#include <trackpad_speed_widget.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::settings";
constexpr const char* kTerminalClipboardKey = "allow-terminal-clipboard-write";

// Answers at once, without a coroutine. A failed call gives the same empty string as an empty
// option, so callers can't tell the two apart.
std::string userDefault(UiInstance& instance, const std::string& key)
{
    return callCore(instance, [&key](auto& core) { return core.mainGetUserDefaultOption(key); })
        .value_or(std::string());
}

// Takes key and value by value: they then live in the coroutine frame, where the lambda's
// references stay valid until the awaited call is done.
Task<void> setUserDefault(UiInstance& instance, std::string key, std::string value)
{
    auto stored =
        co_await callCore(instance, [&key, &value](auto& core) { return core.mainSetUserDefaultOption(key, value); });
    // A failure ends here as a log line. The awaiting coroutine carries on as after a success, and
    // a rebuild that follows reads the store again.
    if (!stored) {
        log::warn(kLogTarget, "storing " + key + " failed: " + stored.error().message);
    }
}

// Falls back both when nothing is stored and when the text is no number: "not a number" with a
// fallback of 100 gives 100.
double storedReal(UiInstance& instance, const std::string& key, double fallback)
{
    return readStoredReal(userDefault(instance, key)).value_or(fallback);
}

// A check box and its translated label; a tap on the row flips it unless the row is inert.
class OtherRow : public QWidget
{
public:
    OtherRow(UiInstance& instance, const std::string& label, bool value, bool active, std::function<void(bool)> flip)
        : m_active(active)
        , m_flip(std::move(flip))
        , m_box(new QCheckBox)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        // The label is a translation key, not the final text.
        auto* text = new QLabel(QString::fromStdString(translate(instance, label)));
        // Plain text keeps QLabel from guessing that a translation with markup in it is rich text.
        text->setTextFormat(Qt::PlainText);
        if (auto grey = disabledTextColor(*text, active)) {
            // HexArgb keeps the alpha part, which the default name() would drop.
            text->setStyleSheet(QString("color: %1;").arg(grey->name(QColor::HexArgb)));
        }
        m_box->setObjectName("box");
        m_box->setChecked(value);
        m_box->setEnabled(active);
        row->addWidget(m_box);
        row->addWidget(text, 1);
        // QCheckBox has already flipped itself when clicked arrives. Undoing that first lets
        // toggle() do the one real flip, so a click on the box and a tap on the row share one
        // path. setChecked does not emit clicked, so this can't loop.
        connect(m_box, &QCheckBox::clicked, this, [this](bool on) {
            m_box->setChecked(!on);
            toggle();
        });
    }

    bool value() const { return m_box->isChecked(); }
    bool active() const { return m_active; }
    // The box changes before m_flip runs, so the callback gets the new state. An inert row changes
    // nothing and calls nothing.
    void toggle()
    {
        if (m_active) {
            m_box->setChecked(!m_box->isChecked());
            m_flip(m_box->isChecked());
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The rect test drops a press that is dragged off the row before release.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            toggle();
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    bool m_active;
    // Called with the state after the flip, from toggle() alone.
    std::function<void(bool)> m_flip;
    QCheckBox* m_box;
};

} // namespace

// Built once on first use and handed out by reference, so callers may keep references into it. The
// second string is the key in the store, where hyphens and underscores both occur; changing one
// would lose the value users have stored under it.
const std::vector<std::pair<std::string, std::string>>& otherDefaultSettings()
{
    static const std::vector<std::pair<std::string, std::string>> kRows = {
        {"View Mode", "view_only"},
        {"show_monitors_tip", "show_monitors_toolbar"},
        {"Collapse toolbar", "collapse_toolbar"},
        {"Show remote cursor", "show_remote_cursor"},
        {"Follow remote cursor", "follow_remote_cursor"},
        {"Follow remote window focus", "follow_remote_window"},
        {"Zoom cursor", "zoom-cursor"},
        {"Show quality monitor", "show_quality_monitor"},
        {"Mute", "disable_audio"},
        {"Enable file copy and paste", "enable-file-copy-paste"},
        {"Disable clipboard", "disable_clipboard"},
        {"Lock after session end", "lock_after_session_end"},
        {"Privacy mode", "privacy_mode"},
        {"True color (4:4:4)", "i444"},
        {"Reverse mouse wheel", "reverse_mouse_wheel"},
        {"swap-left-right-mouse", "swap-left-right-mouse"},
        {"Show displays as individual windows", "displays_as_individual_windows"},
        {"Use all my displays for the remote session", "use_all_my_displays_for_the_remote_session"},
        {"Keep terminal sessions on disconnect", "terminal-persistent"},
        {"Allow terminal apps to copy to clipboard", kTerminalClipboardKey},
    };
    return kRows;
}

std::string getOtherDefaultSettingOption(UiInstance& instance, const std::string& key)
{
    if (key == kTerminalClipboardKey) {
        // Reads the local scope, and a failed call again counts as empty.
        return callCore(instance, [&key](auto& core) { return core.mainGetLocalOption(key); }).value_or(std::string());
    }
    return userDefault(instance, key);
}

Task<void> setOtherDefaultSettingOption(UiInstance& instance, std::string key, std::string value)
{
    if (key == kTerminalClipboardKey) {
        // Anything but "Y" becomes "N". The row sends an empty string when unticked on an ordinary
        // client, and that is stored here as "N".
        const std::string stored = value == "Y" ? "Y" : "N";
        auto done =
            co_await callCore(instance, [&key, &stored](auto& core) { return core.mainSetLocalOption(key, stored); });
        if (!done) {
            log::warn(kLogTarget, "storing " + key + " failed: " + done.error().message);
        }
        co_return;
    }
    co_await setUserDefault(instance, std::move(key), std::move(value));
}

bool isOtherDefaultSettingReadOnly(UiInstance& instance, const std::string& key)
{
    // Checked first, for both kinds of key; the settings switch below matters to the terminal key
    // alone.
    if (isOptionFixed(instance, key)) {
        return true;
    }
    if (key == kTerminalClipboardKey) {
        // If the core can't answer, the row stays editable.
        return callCore(instance, [](auto& core) { return core.isDisableSettings(); }).value_or(false);
    }
    return false;
}

DisplaySection::DisplaySection(UiInstance& instance, QWidget* parent)
    : SectionBody(instance, parent)
{
    // Has to run here and not in the base constructor: until SectionBody is fully built, a virtual
    // call would not reach this class's fill.
    rebuild();
}

// The list order is the order on screen. The braces build the cards from left to right, and all of
// them exist before the first is added.
void DisplaySection::fill(QVBoxLayout& column)
{
    for (QWidget* card :
         {viewStyle(), scrollStyle(), imageQuality(), codec(), trackpadSpeed(), privacyModeImpl(), other()}) {
        // privacyModeImpl() gives null when there is no choice to offer.
        if (card) {
            column.addWidget(card);
        }
    }
}

void DisplaySection::writeUserDefault(std::string key, std::string value)
{
    writeThenRefresh(setUserDefault(instance(), std::move(key), std::move(value)), "settings: display option");
}

QWidget* DisplaySection::userDefaultCard(const std::string& title, const std::string& key,
                                         const std::vector<std::pair<std::string, std::string>>& radios)
{
    // A stored value that matches no radio, the empty one included, leaves them all unticked; no
    // default is filled in.
    const QString current = QString::fromStdString(userDefault(instance(), key));
    // Left empty for a fixed option, which is what makes settingsRadio grey the row.
    std::function<void(const QString&)> onChanged;
    if (!isOptionFixed(instance(), key)) {
        onChanged = [this, key](const QString& value) { writeUserDefault(key, value.toStdString()); };
    }
    auto* card = new SettingsCard(instance(), title, {});
    for (const auto& [label, value] : radios) {
        card->add(settingsRadio(instance(), QString::fromStdString(value), current, label, onChanged));
    }
    return card;
}

QWidget* DisplaySection::viewStyle()
{
    return userDefaultCard("Default View Style", "view_style",
                           {{"Scale original", "original"}, {"Scale adaptive", "adaptive"}});
}

QWidget* DisplaySection::scrollStyle()
{
    // The cast holds because userDefaultCard creates a SettingsCard on its only path.
    auto* card = static_cast<SettingsCard*>(
        userDefaultCard("Default Scroll Style", "scroll_style",
                        {{"ScrollAuto", "scrollauto"}, {"Scrollbar", "scrollbar"}, {"ScrollEdge", "scrolledge"}}));
    // The thickness control is not shown or hidden in place: picking "scrolledge" writes the
    // option, and the rebuild after it takes the path below.
    if (userDefault(instance(), "scroll_style") != "scrolledge") {
        return card;
    }
    const std::string key = "edge-scroll-edge-thickness";
    std::function<void(double)> onChanged;
    if (!isOptionFixed(instance(), key)) {
        // Rounds to a whole number before the text is made: 62.6 is stored as "63", while
        // to_string on the double would give "62.600000".
        onChanged = [this, key](double value) { writeUserDefault(key, std::to_string(std::lround(value))); };
    }
    // An unset or unreadable thickness shows as 100; showing it stores nothing.
    auto* edge = new EdgeThicknessControl(instance(), storedReal(instance(), key, 100), std::move(onChanged));
    edge->setObjectName("edgeThickness");
    card->add(edge);
    return card;
}

QWidget* DisplaySection::imageQuality()
{
    auto* card = static_cast<SettingsCard*>(userDefaultCard("Default Image Quality", "image_quality",
                                                            {{"Good image quality", "best"},
                                                             {"Balanced", "balanced"},
                                                             {"Optimize reaction time", "low"},
                                                             {"Custom", "custom"}}));
    CustomImageQualityWidget::Options options;
    // Both values are read even while another quality is chosen, so the block is ready when
    // "custom" is picked.
    options.initQuality = storedReal(instance(), "custom_image_quality", CustomImageQualityWidget::kDefaultQuality);
    options.initFps = storedReal(instance(), "custom-fps", CustomImageQualityWidget::kDefaultFps);
    UiInstance& ui = instance();
    // Makes the write callback for one key, or an empty one if the key is fixed. The callback
    // holds the UiInstance and its own copy of the key, not this section, so it doesn't depend on
    // the section's lifetime.
    auto setter = [&ui](std::string key) -> std::function<void(double)> {
        if (isOptionFixed(ui, key)) {
            return {};
        }
        // Spawned without a refresh: a rebuild would replace the slider while the user is still
        // working with it. The value is stored as real text, so 100 becomes "100.0".
        return [&ui, key](double value) { ui.spawn(setUserDefault(ui, key, realText(value)), "settings: quality"); };
    };
    options.setQuality = setter("custom_image_quality");
    options.setFps = setter("custom-fps");
    QWidget* custom = customImageQualityWidget(ui, std::move(options));
    // The block is always added and only hidden; the rebuild after a radio choice sets this anew.
    custom->setVisible(userDefault(ui, "image_quality") == "custom");
    card->add(custom);
    return card;
}

QWidget* DisplaySection::codec()
{
    const std::string text =
        callCore(instance(), [](auto& core) { return core.mainSupportedHwdecodings(); }).value_or(std::string());
    const HwDecodingsAnswer answer = decodeHwDecodings(text);
    // A bad answer is logged but doesn't drop the card: the four fixed entries below are offered
    // in any case.
    if (answer.error) {
        log::error(kLogTarget, "failed to parse supported hwdecodings, err=" + *answer.error);
    }
    // Only H264 and H265 depend on the hardware answer. {"h264":true} gives five radios, ending in
    // h264.
    std::vector<std::pair<std::string, std::string>> radios = {
        {"Auto", "auto"}, {"VP8", "vp8"}, {"VP9", "vp9"}, {"AV1", "av1"}};
    if (answer.decodings.h264) {
        radios.emplace_back("H264", "h264");
    }
    if (answer.decodings.h265) {
        radios.emplace_back("H265", "h265");
    }
    return userDefaultCard("Default Codec", "codec-preference", radios);
}

QWidget* DisplaySection::trackpadSpeed()
{
    const std::string key = "trackpad-speed";
    // Passed on unclamped: the slider shows the nearest end, the field the stored number.
    const int speed = readStoredInteger(userDefault(instance(), key)).value_or(100);
    UiInstance& ui = instance();
    TrackpadSpeedWidget::Options options;
    // Called once the slider has rested, not on each move: 400 followed half a second later by 250
    // stores only "250". Like the quality sliders, it doesn't rebuild the section.
    options.onDebouncer = [&ui, key](int value) {
        ui.spawn(setUserDefault(ui, key, std::to_string(value)), "settings: trackpad speed");
    };
    auto* row = new TrackpadSpeedWidget(ui, std::make_shared<SimpleWrapper<int>>(speed), std::move(options));
    return new SettingsCard(ui, "Default trackpad speed", {row});
}

// Unlike the cards above, this one reads and writes a global option through mainGetOptionSync and
// mainSetOption, not a user default. No card appears on a parse error or with fewer than two
// implementations.
QWidget* DisplaySection::privacyModeImpl()
{
    const std::string text =
        callCore(instance(), [](auto& core) { return core.mainSupportedPrivacyModeImpls(); }).value_or(std::string());
    const PrivacyModeImplsAnswer answer = decodePrivacyModeImpls(text);
    if (answer.error) {
        log::error(kLogTarget, "failed to parse supported privacy mode impls, err=" + *answer.error);
        return nullptr;
    }
    if (answer.impls.size() < 2) {
        return nullptr;
    }
    const std::string key = "privacy-mode-impl-key";
    std::string current =
        callCore(instance(), [&key](auto& core) { return core.mainGetOptionSync(key); }).value_or(std::string());
    // With nothing stored, the core's default is ticked but not written; the option stays unset
    // until the user picks a radio.
    if (current.empty()) {
        current =
            callCore(instance(), [](auto& core) { return core.mainDefaultPrivacyModeImpl(); }).value_or(std::string());
    }
    UiInstance& ui = instance();
    auto onChanged = [this, &ui, key](const QString& value) {
        // The coroutine lambda captures nothing and takes all it needs as parameters. Parameters
        // are copied into the coroutine frame, whereas captures would stay in the temporary
        // closure, which is gone by the time the coroutine resumes.
        writeThenRefresh(
            [](UiInstance& in, std::string k, std::string v) -> Task<void> {
                auto stored = co_await callCore(in, [&k, &v](auto& core) { return core.mainSetOption(k, v); });
                if (!stored) {
                    log::warn(kLogTarget, "storing " + k + " failed: " + stored.error().message);
                }
            }(ui, key, value.toStdString()),
            "settings: privacy mode");
    };
    auto* card = new SettingsCard(ui, "Privacy mode", {});
    for (const auto& [impl, label] : answer.impls) {
        card->add(settingsRadio(ui, QString::fromStdString(impl), QString::fromStdString(current), label, onChanged));
    }
    return card;
}

QWidget* DisplaySection::other()
{
    UiInstance& ui = instance();
    auto* card = new SettingsCard(ui, "Other Default Options", {});
    const bool custom = isCustomClient(ui);
    for (const auto& [label, key] : otherDefaultSettings()) {
        // Only "Y" ticks the box; empty, "N" or any other text shows as off.
        const bool on = getOtherDefaultSettingOption(ui, key) == "Y";
        const bool readOnly = isOtherDefaultSettingReadOnly(ui, key);
        // key = key gives the callback its own string, apart from the structured binding of the
        // loop.
        auto* row = new OtherRow(ui, label, on, !readOnly, [this, &ui, key = key, custom](bool ticked) {
            std::string value;
            if (ticked) {
                value = "Y";
            } else if (key == "enable-file-copy-paste" || custom) {
                value = "N";
            }
            writeThenRefresh(setOtherDefaultSettingOption(ui, key, value), "settings: other default");
        });
        row->setObjectName(QString::fromStdString("otherDefault:" + key));
        card->add(row);
    }
    return card;
}

} // namespace ui

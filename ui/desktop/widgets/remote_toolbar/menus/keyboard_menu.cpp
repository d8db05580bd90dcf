/*
 * Builds the keyboard submenu of a session's toolbar and carries out what its entries choose. The
 * button exists while the session's model grants the keyboard permission, and its entries are
 * built by children() when the button asks for them. The keyboard mode comes from the core
 * asynchronously, so the first build of an opening has no mode entries and a second one adds them.
 * Choices run as spawned coroutines that take the session weakly, change the core first and then
 * bring the models up to date.
 */
#include "keyboard_menu.h"

#include "input_sources.h"
#include "menu_assets.h"
#include "menu_neighbours.h"

#include <display_menus.h>
#include <ffi.h>
#include <kb_layout_chooser.h>
#include <platform_ffi.h>
#include <session_reads.h>
#include <state_global.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QMenu>
#include <QPointer>

#include <array>

namespace ui {
namespace {

using toolbar::kLogTarget;

struct ModeRow
{
    const char* mode;
    const char* label;
};
constexpr std::array<ModeRow, 3> kModes = {{
    {"legacy", "Legacy mode"},
    {"map", "Map mode"},
    {KeyboardMenu::kTranslateMode, "Translate mode"},
}};
constexpr const char* kRestrictedInputSource = "Input source 2";

// A failed query counts as unsupported, so the mode is left out of the menu.
bool modeSupported(UiInstance& instance, const bridge::SessionId& session, const std::string& mode)
{
    return callCore(instance, [&](auto& core) { return core.sessionIsKeyboardModeSupported(session, mode); })
        .value_or(false);
}

// The read-back of a toggle without flipping it; the chosen value when the core gives none.
Task<bool> readToggle(UiInstance& instance, bridge::SessionId session, std::string name, bool chosen)
{
    auto read = co_await callCore(instance, [&](auto& core) { return core.sessionGetToggleOption(session, name); });
    if (!read) {
        log::warn(kLogTarget, "sessionGetToggleOption " + name + " failed: " + read.error().message);
        co_return chosen;
    }
    co_return read->value_or(chosen);
}

Task<void> updateKeyboardMode(std::weak_ptr<FFI> weak)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto update = root->inputModel.updateKeyboardMode();
    // The strong reference goes before the wait, so that this coroutine does not keep a closed
    // session alive.
    root.reset();
    co_await std::move(update);
}

// The input model is updated only after the core has taken the mode, so that it reads the new one.
Task<void> setKeyboardMode(std::weak_ptr<FFI> weak, std::string mode)
{
    auto set = [&mode](auto& core, const bridge::SessionId& session) {
        return core.sessionSetKeyboardMode(session, mode);
    };
    co_await toolbar::setOnSession(weak, "sessionSetKeyboardMode", set);
    co_await updateKeyboardMode(weak);
}

// The order matters: the source is stored before the keyboard mode is checked, and the input model
// updates last, so that it reads whatever mode the check leaves.
Task<void> chooseInputSource(std::weak_ptr<FFI> weak, std::string source)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    auto& neighbours = remoteMenuNeighbours(instance);
    co_await stateGlobal(instance).setInputSource(root->sessionId.toString(), source);
    root = weak.lock();
    if (!root) {
        co_return;
    }
    root->inputModel.enterOrLeave(false);
    root.reset();
    co_await neighbours.checkDesktopKeyboardMode(weak);
    co_await updateKeyboardMode(weak);
}

// Flips view-only and hands the value read back to the model, then reads the cursor toggle without
// flipping it. When the core gives no value for either, both take the chosen one: switching on
// then sets view-only and the cursor to true.
Task<void> changeViewMode(std::weak_ptr<FFI> weak, std::string peerId, bool chosen)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    // The session is not held across the waits. Each model update locks it again and is skipped
    // when it has gone.
    root.reset();
    const bool viewOnly = co_await toolbar::flipAndRead(instance, session, "view-only", chosen);
    if (auto live = weak.lock()) {
        remoteMenuNeighbours(instance).setViewOnly(*live, peerId, viewOnly);
    }
    const bool cursor = co_await readToggle(instance, session, "show-my-cursor", chosen);
    if (auto live = weak.lock()) {
        remoteMenuNeighbours(instance).setShowMyCursor(*live, cursor);
    }
}

Task<void> changeShowMyCursor(std::weak_ptr<FFI> weak, std::string peerId, bool chosen)
{
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    root.reset();
    const bool show = co_await toolbar::flipAndRead(instance, session, "show-my-cursor", chosen);
    root = weak.lock();
    if (!root) {
        co_return;
    }
    remoteMenuNeighbours(instance).setShowMyCursor(*root, show);
    // The local cursor is shown over a session only watched, so showing it switches view-only on.
    if (!show || root->ffiModel.viewOnly) {
        co_return;
    }
    root.reset();
    // This flips the toggle instead of setting it, hence the test of viewOnly above: with
    // view-only already on, a flip would switch it off.
    const bool viewOnly = co_await toolbar::flipAndRead(instance, session, "view-only", chosen);
    if (auto live = weak.lock()) {
        remoteMenuNeighbours(instance).setViewOnly(*live, peerId, viewOnly);
    }
}

} // namespace

// The root must not be null here, as its model is connected at once. Only a weak reference is
// kept, so the menu does not prolong the session. The direct call of rebuild() shows the button
// without waiting for a first change.
KeyboardMenu::KeyboardMenu(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
    , m_peerId(std::move(peerId))
    , m_root(root)
{
    setObjectName("keyboardMenu");
    connect(&root->ffiModel, &RxBase::changed, this, &KeyboardMenu::rebuild);
    rebuild();
}

void KeyboardMenu::rebuild()
{
    auto root = m_root.lock();
    if (!root || !root->ffiModel.keyboard()) {
        setButton(nullptr);
        return;
    }
    // A button that is there stays, so that a change of the model does not replace it together
    // with a menu that may be open.
    if (submenuButton()) {
        return;
    }
    // A mode read for a button that went away belongs to no opening of this one.
    m_mode.reset();
    auto* button = new IconSubmenuButton(
        root->instance, *root, [this](std::function<void()> rebuildMenu) { return children(rebuildMenu); },
        {.icon = {.svg = menuAsset("keyboard_mouse")}, .tooltip = "Keyboard Settings"}, this);
    // Forgetting the mode on closing makes the next opening ask the core again instead of showing
    // an old answer.
    connect(&button->menu(), &QMenu::aboutToHide, this, [this] { m_mode.reset(); });
    setButton(button);
}

// Collects the entries in the order they are shown, or none when the session has gone. The methods
// called below lock m_root without testing it, so they rely on the strong reference held here for
// the whole build.
ToolbarMenuChildren KeyboardMenu::children(const std::function<void()>& rebuildMenu)
{
    ToolbarMenuChildren out;
    auto root = m_root.lock();
    if (!root) {
        return out;
    }
    keyboardMode(out, rebuildMenu);
    localKeyboardType(out);
    inputSource(out);
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    viewMode(out);
    const auto& platform = root->ffiModel.pi().platform;
    // The names must match exactly. An Android peer, for example, gets the view mode entry but not
    // the cursor one.
    if (platform == "Windows" || platform == "Mac OS" || platform == "Linux") {
        showMyCursor(out);
    }
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    toolbarToggles(out);
    mouseSpeed(out);
    mobileActions(out);
    return out;
}

// Works in two passes. Without a mode it starts a read and adds nothing; the read stores the mode
// and calls rebuildMenu, and the build that follows finds m_mode set and adds the entries.
void KeyboardMenu::keyboardMode(ToolbarMenuChildren& out, const std::function<void()>& rebuildMenu)
{
    auto root = m_root.lock();
    if (!m_mode) {
        // A further build during the wait must not start a second read.
        if (!m_loadingMode) {
            m_loadingMode = true;
            // The lambda captures nothing and takes its data as parameters, because a coroutine's
            // parameters live in its frame while captures would end with the temporary lambda
            // object.
            root->instance.spawn(
                [](QPointer<KeyboardMenu> self, UiInstance& instance, bridge::SessionId session,
                   std::function<void()> rebuildMenu) -> Task<void> {
                    auto mode =
                        co_await callCore(instance, [&](auto& core) { return core.sessionGetKeyboardMode(session); });
                    // The QPointer is null if the menu was destroyed during the wait, so it is
                    // tested before a member is touched.
                    if (!self) {
                        co_return;
                    }
                    self->m_loadingMode = false;
                    // A failed call and an answer without a value both count as legacy.
                    self->m_mode = mode && *mode ? **mode : std::string("legacy");
                    rebuildMenu();
                }(this, root->instance, root->sessionId, rebuildMenu),
                "keyboard mode");
        }
        return;
    }
    auto& instance = root->instance;
    const auto& session = root->sessionId;
    const bool enabled = !root->ffiModel.viewOnly;
    std::optional<std::string> restriction;
    // With this source a single mode is offered: map if supported, otherwise legacy. Support for
    // legacy and translate gives legacy alone; support for translate alone sets no restriction, so
    // translate is still listed.
    if (stateGlobal(instance).getInputSource() == kRestrictedInputSource) {
        if (modeSupported(instance, session, "map")) {
            restriction = "map";
        } else if (modeSupported(instance, session, "legacy")) {
            restriction = "legacy";
        }
    }
    const bool wayland = root->ffiModel.pi().isWayland();
    std::function<void(const std::string&)> choose;
    // Without a function to call, the entries are shown but disabled.
    if (enabled) {
        choose = [weak = m_root, &instance](const std::string& mode) {
            instance.spawn(setKeyboardMode(weak, mode), "keyboard mode");
        };
    }
    for (const auto& row : kModes) {
        const std::string mode = row.mode;
        // The conditions add up, so the list can end up empty: a Wayland peer that supports only
        // legacy and translate gets no mode entry.
        if ((restriction && *restriction != mode) || !modeSupported(instance, session, mode) ||
            (wayland && mode != "map")) {
            continue;
        }
        std::string label = translate(instance, row.label);
        // The suffix is added after the translation, so that the text looked up stays "Translate
        // mode".
        if (mode == kTranslateMode) {
            label += " beta";
        }
        out.push_back(
            std::make_unique<RdoMenuButton<std::string>>(mode, *m_mode, choose, QString::fromStdString(label)));
    }
}

// Adds the entry only when the peer's platform maps to a local platform with a keyboard type. The
// label shows the type as it is when the menu is built.
void KeyboardMenu::localKeyboardType(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    const std::string localPlatform = getLocalPlatformForKBLayoutType(root->ffiModel.pi().platform);
    if (localPlatform.empty()) {
        return;
    }
    auto& instance = root->instance;
    std::function<void()> open;
    if (!root->ffiModel.viewOnly) {
        open = [weak = m_root, &instance, localPlatform] {
            // The dialog manager belongs to the session, which may have gone by the time of the
            // click.
            if (auto live = weak.lock()) {
                showKBLayoutTypeChooser(instance, localPlatform, live->dialogManager());
            }
        };
    }
    // The divider is added only once the entry is certain, so no divider is left without its
    // group.
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    out.push_back(std::make_unique<ToolbarMenuItemButton>(
        QString::fromStdString(translate(instance, "Local keyboard type") + ": " + kbLayoutType(instance).get()),
        std::move(open)));
}

// Asks the core directly during the build, so unlike the modes this group needs no second pass.
void KeyboardMenu::inputSource(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    auto& instance = root->instance;
    auto text = callCore(instance, [](auto& core) { return core.mainSupportedInputSource(); });
    // An empty answer hides the group without a log line, while a text that does not decode is
    // logged with its reason.
    if (!text || text->empty()) {
        return;
    }
    const auto list = decodeInputSources(*text);
    if (list.error) {
        log::debug(kLogTarget, "Failed to decode " + *text + ", " + *list.error);
        return;
    }
    // With a single source there is nothing to choose. The count is taken after decoding, so one
    // good pair beside a malformed element also hides the group.
    if (list.sources.size() < 2) {
        return;
    }
    std::function<void(const std::string&)> choose;
    if (!root->ffiModel.viewOnly) {
        choose = [weak = m_root, &instance](const std::string& source) {
            instance.spawn(chooseInputSource(weak, source), "input source");
        };
    }
    const std::string current = stateGlobal(instance).getInputSource();
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    for (const auto& source : list.sources) {
        // The key is what is compared with the current source and stored on a choice; only the
        // label is translated.
        out.push_back(std::make_unique<RdoMenuButton<std::string>>(
            source.key, current, choose, QString::fromStdString(translate(instance, source.label))));
    }
}

// The entry is listed for every peer but disabled below version 1.2.0, so 1.1.9 shows it greyed.
// It does not depend on viewOnly, as it is also the way to switch view-only off again.
void KeyboardMenu::viewMode(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    auto& instance = root->instance;
    const bool enabled =
        toolbar::versionAtLeast(instance, root->ffiModel.pi().version, "1.2.0") && root->ffiModel.keyboard();
    std::function<void(bool)> change;
    if (enabled) {
        change = [weak = m_root, &instance, peerId = m_peerId](bool on) {
            instance.spawn(changeViewMode(weak, peerId, on), "view mode");
        };
    }
    out.push_back(std::make_unique<CkbMenuButton>(root->ffiModel.viewOnly, std::move(change),
                                                  QString::fromStdString(translate(instance, "View Mode"))));
}

// The handler is set in view-only too, because showing the cursor goes together with that state.
void KeyboardMenu::showMyCursor(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    auto& instance = root->instance;
    out.push_back(std::make_unique<CkbMenuButton>(
        root->ffiModel.showMyCursor,
        [weak = m_root, &instance, peerId = m_peerId](bool on) {
            instance.spawn(changeShowMyCursor(weak, peerId, on), "show my cursor");
        },
        QString::fromStdString(translate(instance, "Show my cursor"))));
}

// A toggle without onChanged becomes a disabled entry. The closing divider is added only after at
// least one toggle, so that it does not directly follow the one placed before this group.
void KeyboardMenu::toolbarToggles(ToolbarMenuChildren& out)
{
    auto toggles = toolbarKeyboardToggles(m_root.lock());
    for (auto& toggle : toggles) {
        std::function<void(bool)> change;
        if (toggle.onChanged) {
            // The function is copied into the entry's handler because the list of toggles ends
            // with this method, long before a click.
            change = [onChanged = toggle.onChanged](bool on) { onChanged(on); };
        }
        out.push_back(
            std::make_unique<CkbMenuButton>(toggle.value, std::move(change), QString::fromStdString(toggle.label)));
    }
    if (!toggles.empty()) {
        out.push_back(std::make_unique<ToolbarMenuDivider>());
    }
}

// Needs the keyboard permission to be listed, and is disabled while the session is only watched.
void KeyboardMenu::mouseSpeed(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    if (!root->ffiModel.keyboard()) {
        return;
    }
    auto& instance = root->instance;
    std::function<void()> open;
    if (!root->ffiModel.viewOnly) {
        open = [weak = m_root, &instance] {
            if (auto live = weak.lock()) {
                remoteMenuNeighbours(instance).trackpadSpeedDialog(live->sessionId, live);
            }
        };
    }
    out.push_back(std::make_unique<ToolbarMenuItemButton>(QString::fromStdString(translate(instance, "Trackpad speed")),
                                                          std::move(open)));
}

// Only Android peers from version 1.2.7 on get these keys: 1.2.6 adds neither entries nor divider.
void KeyboardMenu::mobileActions(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    auto& instance = root->instance;
    const auto& pi = root->ffiModel.pi();
    if (pi.platform != "Android" || !toolbar::versionAtLeast(instance, pi.version, "1.2.7")) {
        return;
    }
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    using Key = Task<void> (InputModel::*)();
    // Each label is paired with the input model's coroutine for that key, so one loop can build
    // all the entries.
    const std::array<std::pair<const char*, Key>, 6> keys = {{
        {"Back", &InputModel::onMobileBack},
        {"Home", &InputModel::onMobileHome},
        {"Apps", &InputModel::onMobileApps},
        {"Volume up", &InputModel::onMobileVolumeUp},
        {"Volume down", &InputModel::onMobileVolumeDown},
        {"Power", &InputModel::onMobilePower},
    }};
    for (const auto& [label, key] : keys) {
        // The member pointer is copied into the handler, which outlives the local table. The
        // coroutine itself is created at the click, on the session if it is still there.
        out.push_back(std::make_unique<ToolbarMenuItemButton>(
            QString::fromStdString(translate(instance, label)), [weak = m_root, key = key] {
                if (auto live = weak.lock()) {
                    live->instance.spawn((live->inputModel.*key)(), "mobile key");
                }
            }));
    }
}

} // namespace ui

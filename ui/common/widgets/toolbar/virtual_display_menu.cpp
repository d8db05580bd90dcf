/*
 * Builds the submenu's items from the peer info and turns presses into core calls.
 * getVirtualDisplayMenuChildren reads the peer once, fills the list and hands it to the menu,
 * whose reevaluate() then sets the enabled flags, at build time and again whenever the privacy
 * state changes. Checks and buttons share one action that spawns toggleVirtualDisplay. Labels,
 * check marks and the count are not refreshed afterwards, so showing a new state takes a newly
 * built menu.
 */
#include "virtual_display_menu.h"

#include "session_reads.h"

#include <ffi.h>
#include <platform_ffi.h>
#include <shared_states.h>
#include <translate_options.h>

#include <ui_log.h>

#include <algorithm>

namespace ui {
namespace {

using Kind = VirtualDisplayItem::Kind;

VirtualDisplayItem item(Kind kind, std::string label)
{
    VirtualDisplayItem out;
    out.kind = kind;
    out.label = std::move(label);
    return out;
}

// The parameters taken by value live in the coroutine frame, so the by-reference capture below
// stays valid across the await. onChanged also runs after a failed call, which is otherwise only
// logged.
Task<void> toggleVirtualDisplay(UiInstance& instance, bridge::SessionId session, int index, bool on,
                                std::function<void()> onChanged)
{
    auto toggled =
        co_await callCore(instance, [&](auto& core) { return core.sessionToggleVirtualDisplay(session, index, on); });
    if (!toggled) {
        log::warn(toolbar::kLogTarget, "sessionToggleVirtualDisplay failed: " + toggled.error().message);
    }
    if (onChanged) {
        onChanged();
    }
}

} // namespace

void VirtualDisplayMenu::reevaluate()
{
    // A missing privacy state counts as off, just like an empty value.
    const bool privacyOff = !m_privacy || m_privacy->get().empty();
    for (auto& item : m_items) {
        switch (item.kind) {
        case Kind::check:
            item.enabled = privacyOff;
            break;
        // With a count of 0, remove is disabled and add enabled; with 4 it is the reverse; from 1
        // to 3 both are enabled.
        case Kind::remove:
            item.enabled = privacyOff && m_count != 0;
            break;
        case Kind::add:
            item.enabled = privacyOff && m_count != kMaxCountedDisplays;
            break;
        case Kind::plugOutAll:
            // The own driver's plugged displays are not reflected in m_count, so its button
            // depends on privacy alone.
            item.enabled = privacyOff && (m_ownDriver || m_count != 0);
            break;
        case Kind::count:
        case Kind::divider:
            break;
        }
    }
    Q_EMIT changed();
}

bool showVirtualDisplayMenu(const FFI& root)
{
    const auto& pi = root.ffiModel.pi();
    return pi.platform == "Windows" && pi.isInstalled() && (pi.isTarnwickIdd() || pi.isAmyuniIdd());
}

std::shared_ptr<VirtualDisplayMenu> getVirtualDisplayMenuChildren(const std::shared_ptr<FFI>& root,
                                                                  const std::string& peerId,
                                                                  std::function<void()> onChanged)
{
    auto menu = std::make_shared<VirtualDisplayMenu>();
    // Callers get an empty menu rather than null, and the root is tested before it is
    // dereferenced.
    if (!root || !showVirtualDisplayMenu(*root)) {
        return menu;
    }
    auto& instance = root->instance;
    const auto session = root->sessionId;
    const auto& pi = root->ffiModel.pi();
    auto privacy = PrivacyModeState::find(instance.registry(), peerId);
    // The index selects the target: 1 to 4 for one of the own driver's displays, 0 for the counted
    // driver's add and remove, -1 for all. The instance is held by reference and must outlive the
    // items.
    auto action = [&instance, session, onChanged](int index, bool on) {
        instance.spawn(toggleVirtualDisplay(instance, session, index, on, onChanged), "virtual display");
    };
    std::vector<VirtualDisplayItem> items;
    const bool own = pi.isTarnwickIdd();
    // The counted driver's count is peer input: the enable rules see it within 0..4.
    const int count = std::clamp(pi.amyuniVirtualDisplayCount(), 0, VirtualDisplayMenu::kMaxCountedDisplays);
    if (own) {
        const auto plugged = pi.TarnwickVirtualDisplays();
        for (int n = 1; n <= VirtualDisplayMenu::kOwnDriverDisplays; ++n) {
            auto check = item(Kind::check, translate(instance, "Virtual display") + " " + std::to_string(n));
            // The plugged list holds display numbers starting at 1: if it contains just 2, only
            // the second item is checked.
            check.checked = std::find(plugged.begin(), plugged.end(), n) != plugged.end();
            check.onChanged = [action, n](std::optional<bool> on) {
                if (on) {
                    action(n, *on);
                }
            };
            items.push_back(std::move(check));
        }
    } else {
        items.push_back(item(Kind::remove, "remove"));
        items.back().onPressed = [action] { action(0, false); };
        // The label shows the count as reported, while the enable rules use the clamped one: a
        // reported 7 reads "7" and disables add as 4 does.
        items.push_back(item(Kind::count, std::to_string(pi.amyuniVirtualDisplayCount())));
        items.push_back(item(Kind::add, "add"));
        items.back().onPressed = [action] { action(0, true); };
    }
    items.push_back(item(Kind::divider, ""));
    items.push_back(item(Kind::plugOutAll, translate(instance, "Plug out all")));
    items.back().onPressed = [action] { action(-1, false); };

    menu->m_items = std::move(items);
    menu->m_privacy = privacy;
    menu->m_ownDriver = own;
    menu->m_count = count;
    // Needs the four fields set above, since the flags are computed from them.
    menu->reevaluate();
    if (privacy) {
        // The menu is the connection's context object, so Qt drops the connection when the menu is
        // destroyed and the raw pointer is not used after that.
        QObject::connect(privacy.get(), &RxBase::changed, menu.get(), [m = menu.get()] { m->reevaluate(); });
    }
    return menu;
}

} // namespace ui

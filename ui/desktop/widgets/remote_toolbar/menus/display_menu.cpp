/*
 * Builds the display menu's entries from values read asynchronously out of the session. The first
 * children() call of an opening starts the load and returns an empty list; when the load ends it
 * stores the values and asks for a rebuild, and that second call makes the entries through the
 * helpers below. A generation counter ties a load to the opening or reload that began it. Closing
 * the menu drops the loaded values and the custom scale controls, so the next opening reads
 * everything again.
 */
#include "display_menu.h"

#include "custom_scale_row.h"
#include "menu_assets.h"

#include <edge_thickness_control.h>
#include <ffi.h>
#include <platform_ffi.h>
#include <privacy_mode_menu.h>
#include <session_reads.h>
#include <shared_states.h>
#include <translate_options.h>
#include <ui_log.h>
#include <virtual_display_menu.h>

#include <QMenu>

#include <cmath>

namespace ui {

namespace {

using toolbar::kLogTarget;

QString translated(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

// An empty handler is passed on empty. Wrapped in a lambda it would look callable and throw when
// called.
std::unique_ptr<ToolbarMenuChild> checkEntry(const TToggleMenu& toggle)
{
    std::function<void(bool)> change;
    if (toggle.onChanged) {
        change = [onChanged = toggle.onChanged](bool on) { onChanged(on); };
    }
    return std::make_unique<CkbMenuButton>(toggle.value, std::move(change), QString::fromStdString(toggle.label));
}

// `after` runs once the record's own handler has returned, and is dropped when the record has no
// handler.
std::unique_ptr<ToolbarMenuChild> radioEntry(const TRadioMenu<std::string>& record, bool closeOnActivate,
                                             std::function<void()> after = {})
{
    std::function<void(const std::string&)> choose;
    if (record.onChanged) {
        choose = [onChanged = record.onChanged, after = std::move(after)](const std::string& value) {
            onChanged(value);
            if (after) {
                after();
            }
        };
    }
    return std::make_unique<RdoMenuButton<std::string>>(record.value, record.groupValue, std::move(choose),
                                                        QString::fromStdString(record.label), closeOnActivate);
}

// Stores the style first, then lets the canvas model update from it. `after` also runs when that
// update fails, which is merely logged, but not when the FFI has gone in the meantime.
Task<void> setScrollStyle(std::weak_ptr<FFI> weak, std::string value, std::function<void()> after)
{
    auto set = [&value](auto& core, const bridge::SessionId& session) {
        return core.sessionSetScrollStyle(session, value);
    };
    co_await toolbar::setOnSession(weak, "sessionSetScrollStyle", set);
    auto root = weak.lock();
    if (!root) {
        co_return;
    }
    auto update = root->canvasModel.updateScrollStyle();
    // The update task is made while the FFI is held; the reference is released before the wait so
    // that this coroutine does not prolong the FFI's life.
    root.reset();
    auto updated = co_await std::move(update);
    if (!updated) {
        log::warn(kLogTarget, updated.error());
    }
    after();
}

Task<void> setEdgeThickness(std::weak_ptr<FFI> weak, int thickness)
{
    auto set = [thickness](auto& core, const bridge::SessionId& session) {
        return core.sessionSetEdgeScrollEdgeThickness(session, thickness);
    };
    co_await toolbar::setOnSession(weak, "sessionSetEdgeScrollEdgeThickness", set);
    // The FFI may have been destroyed during the core call, so the canvas is reached through a new
    // lock.
    if (auto live = weak.lock()) {
        live->canvasModel.updateEdgeScrollEdgeThickness(thickness);
    }
}

} // namespace

DisplayMenu::DisplayMenu(std::string peerId, std::shared_ptr<FFI> root, std::function<void(bool)> setFullscreen,
                         QWidget* parent)
    : ToolbarItem(parent)
    , m_peerId(std::move(peerId))
    , m_root(root)
    , m_adjustor(ScreenAdjustor::create(root, [setFullscreen = std::move(setFullscreen)] {
        // The callback is optional, and calling an empty std::function throws.
        if (setFullscreen) {
            setFullscreen(false);
        }
    }))
{
    setObjectName("displayMenu");
    // The button gets its entries from children(), together with a callback through which a
    // finished load or a changed setting asks for them to be made again.
    auto* button = new IconSubmenuButton(
        root->instance, *root, [this](std::function<void()> rebuildMenu) { return children(rebuildMenu); },
        {.icon = {.svg = menuAsset("display")}, .tooltip = "Display Settings"}, this);
    connect(&button->menu(), &QMenu::aboutToHide, this, &DisplayMenu::closed);
    setButton(button);
}

DisplayMenu::~DisplayMenu()
{
    // QObject would break this connection in its own destructor, which runs after the members of
    // this class are already gone.
    disconnect(m_overflow);
}

void DisplayMenu::closed()
{
    m_loaded.reset();
    m_loading = false;
    // A load still running compares this number when it ends. The change makes it discard its
    // result instead of filling a menu that has closed.
    ++m_loadGeneration;
    disconnect(m_overflow);
    // A pending custom-scale apply goes with the row.
    m_customScale.reset();
    // The resolutions are made anew at the next opening, not now: the entry whose choice closed
    // the menu runs its handler after the menu is hidden.
    m_resolutionsStale = true;
}

// Starts the values over while the menu stays open, for choices that change which entries exist.
// Unlike closed() it keeps the custom scale controls, the resolutions and the overflow connection,
// since the opening goes on.
void DisplayMenu::reload(const std::function<void()>& rebuildMenu)
{
    m_loaded.reset();
    m_loading = false;
    ++m_loadGeneration;
    rebuildMenu();
}

ToolbarMenuChildren DisplayMenu::children(const std::function<void()>& rebuildMenu)
{
    ToolbarMenuChildren out;
    auto root = m_root.lock();
    if (!root) {
        return out;
    }
    if (!m_loaded) {
        // Rebuilds can arrive while a load is running; the flag keeps them from starting a second
        // one.
        if (!m_loading) {
            m_loading = true;
            const int generation = m_loadGeneration;
            // Everything the coroutine needs is passed as an argument. Captures would live in the
            // temporary lambda object, which is gone after this statement, whereas parameters are
            // kept in the coroutine's frame.
            root->instance.spawn(
                [](QPointer<DisplayMenu> self, std::weak_ptr<FFI> weak, std::string peerId,
                   std::shared_ptr<ScreenAdjustor> adjustor, int generation,
                   std::function<void()> rebuildMenu) -> Task<void> {
                    Loaded loaded;
                    loaded.canAdjust = co_await adjustor->isWindowCanBeAdjusted();
                    loaded.viewStyles = co_await toolbarViewStyle(weak);
                    auto root = weak.lock();
                    if (!root) {
                        co_return;
                    }
                    auto& instance = root->instance;
                    const auto session = root->sessionId;
                    const bool remoteDesktop = toolbar::isRemoteDesktop(*root);
                    // The session id and the remote desktop flag are copied out first, so the
                    // remaining reads do not hold the FFI.
                    root.reset();
                    if (!loaded.viewStyles.empty()) {
                        // The records carry the current choice in groupValue, so the first one is
                        // enough to learn the selected style.
                        loaded.viewStyle = loaded.viewStyles.front().groupValue;
                    }
                    auto scroll =
                        co_await callCore(instance, [&](auto& core) { return core.sessionGetScrollStyle(session); });
                    if (scroll) {
                        // A core that answers without a style yields "", which still counts as
                        // loaded and shows the scroll entries with none of them selected. A failed
                        // call leaves the value unset, and scrollStyle() then adds nothing.
                        loaded.scrollStyle = scroll->value_or("");
                    } else {
                        log::debug(kLogTarget, "sessionGetScrollStyle failed: " + scroll.error().message);
                    }
                    // The result is tested twice below, for a successful call and for a value
                    // inside it, and is then limited to the range of the thickness slider.
                    auto thickness = co_await callCore(
                        instance, [&](auto& core) { return core.sessionGetEdgeScrollEdgeThickness(session); });
                    // The canvas model's own default when the core keeps none.
                    loaded.edgeThickness =
                        std::clamp(thickness && *thickness ? int(**thickness) : CanvasModel::kDefaultEdgeThickness,
                                   EdgeThicknessControl::kMin, EdgeThicknessControl::kMax);
                    loaded.imageQuality = co_await toolbarImageQuality(peerId, weak);
                    loaded.codec = co_await toolbarCodec(weak);
                    if (remoteDesktop) {
                        loaded.cursor = co_await toolbarCursor(peerId, weak);
                    }
                    loaded.displayToggles = co_await toolbarDisplayToggle(peerId, weak);
                    // The pointer is null when the menu was destroyed; the number differs when it
                    // was closed or reloaded during the load. m_loading is left alone in that
                    // case, because it may already belong to a newer load.
                    if (!self || self->m_loadGeneration != generation) {
                        co_return;
                    }
                    self->m_loading = false;
                    self->m_loaded = std::move(loaded);
                    rebuildMenu();
                }(this, m_root, m_peerId, m_adjustor, generation, rebuildMenu),
                "display menu");
        }
        return out;
    }
    // Connected once per opening, when the first entries are built. closed() disconnects it, after
    // which the handle tests false and the next opening connects again with its own callback.
    if (!m_overflow) {
        m_overflow =
            connect(&root->canvasModel.imageOverflow, &RxBase::changed, this, [rebuildMenu] { rebuildMenu(); });
    }
    const bool remoteDesktop = toolbar::isRemoteDesktop(*root);
    m_adjustor->adjustWindow(out, m_loaded->canAdjust);
    viewStyle(out, rebuildMenu);
    scrollStyle(out, rebuildMenu);
    imageQualityAndCodec(out);
    if (remoteDesktop) {
        // The object is kept over rebuilds within one opening and replaced at the first build of
        // the next.
        if (!m_resolutions || m_resolutionsStale) {
            m_resolutions = std::make_unique<ResolutionsMenu>(m_peerId, m_root, m_adjustor);
            m_resolutionsStale = false;
        }
        m_resolutions->addTo(out);
        virtualDisplays(out);
        cursorToggles(out);
    }
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    toggles(out);
    if (remoteDesktop) {
        privacyMode(out);
    }
    return out;
}

void DisplayMenu::viewStyle(ToolbarMenuChildren& out, const std::function<void()>& rebuildMenu)
{
    const auto& records = m_loaded->viewStyles;
    for (const auto& record : records) {
        if (record.value == "custom" && record.groupValue != "custom") {
            // Switching into custom keeps the menu open and shows the slider at once.
            out.push_back(radioEntry(record, false, [this, rebuildMenu] { reload(rebuildMenu); }));
        } else {
            out.push_back(radioEntry(record, true));
        }
    }
    // With custom selected the divider is left to customControlsIfCustomSelected(), which puts it
    // after the slider row instead of between the styles and the slider.
    if (!records.empty() && records.front().groupValue != "custom") {
        out.push_back(std::make_unique<ToolbarMenuDivider>());
    }
    customControlsIfCustomSelected(out);
}

void DisplayMenu::customControlsIfCustomSelected(ToolbarMenuChildren& out)
{
    // children() holds the FFI while it calls this and the other helpers, so their locks succeed.
    auto root = m_root.lock();
    if (m_loaded->viewStyle != "custom") {
        // Leaving custom also cancels a waiting apply, which would otherwise switch the session
        // back to custom.
        m_customScale.reset();
        return;
    }
    auto& instance = root->instance;
    // Made once and kept over rebuilds, so that a rebuild loses neither the current position nor a
    // waiting apply.
    if (!m_customScale) {
        m_customScale =
            std::make_unique<CustomScaleControls>(instance, root->sessionId, root->canvasModel, [this](int) {
                // The controls exist before their row does, so an announcement can find no row to
                // refresh.
                if (m_customRow) {
                    m_customRow->refresh();
                }
            });
        m_customScale->loadInitial();
    }
    // Hands over a factory, not a widget. It dereferences m_customScale when it runs, so the
    // controls have to exist until then.
    out.push_back(std::make_unique<ToolbarMenuWidgetRow>([this, &instance] {
        auto* row = new CustomScaleRow(instance, *m_customScale);
        m_customRow = row;
        return row;
    }));
    out.push_back(std::make_unique<ToolbarMenuDivider>());
}

void DisplayMenu::scrollStyle(ToolbarMenuChildren& out, const std::function<void()>& rebuildMenu)
{
    const auto& style = m_loaded->viewStyle;
    if ((style != "original" && style != "custom") || !m_loaded->scrollStyle) {
        return;
    }
    auto root = m_root.lock();
    auto& instance = root->instance;
    const std::string loaded = *m_loaded->scrollStyle;
    const bool edge = loaded == "scrolledge";
    std::function<void(const std::string&)> choose;
    // Without overflow there is nothing to scroll: `choose` stays empty and the three entries get
    // no handler. The overflow connection made in children() rebuilds the menu when that changes.
    if (root->canvasModel.imageOverflow.get()) {
        choose = [this, weak = m_root, &instance, rebuildMenu](const std::string& value) {
            instance.spawn(setScrollStyle(weak, value,
                                          [self = QPointer<DisplayMenu>(this), rebuildMenu] {
                                              // The menu may have been destroyed while the style
                                              // was being stored, so it is checked before the
                                              // reload.
                                              if (self) {
                                                  self->reload(rebuildMenu);
                                              }
                                          }),
                           "scroll style");
        };
    }
    // While edge scrolling is selected this choice keeps the menu open, and the reload takes the
    // thickness slider away. From the other styles it closes the menu. ScrollEdge below never
    // closes it, so that the slider can appear at once.
    out.push_back(std::make_unique<RdoMenuButton<std::string>>("scrollauto", loaded, choose,
                                                               translated(instance, "ScrollAuto"), !edge));
    out.push_back(std::make_unique<RdoMenuButton<std::string>>("scrollbar", loaded, choose,
                                                               translated(instance, "Scrollbar"), !edge));
    out.push_back(std::make_unique<RdoMenuButton<std::string>>("scrolledge", loaded, choose,
                                                               translated(instance, "ScrollEdge"), false));
    if (edge) {
        const double thickness = m_loaded->edgeThickness;
        out.push_back(std::make_unique<ToolbarMenuWidgetRow>([this, weak = m_root, &instance, thickness] {
            return new EdgeThicknessControl(instance, thickness, [this, weak, &instance](double value) {
                const int n = int(std::lround(value));
                // The slider shows the value already: the menu is not rebuilt under the drag.
                if (m_loaded) {
                    // A later rebuild within this opening makes a new slider from the loaded
                    // values, so the dragged thickness is kept there.
                    m_loaded->edgeThickness = n;
                }
                instance.spawn(setEdgeThickness(weak, n), "edge thickness");
            });
        }));
    }
    out.push_back(std::make_unique<ToolbarMenuDivider>());
}

void DisplayMenu::imageQualityAndCodec(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    auto& instance = root->instance;
    ToolbarMenuChildren quality;
    for (const auto& record : m_loaded->imageQuality) {
        quality.push_back(radioEntry(record, true));
    }
    out.push_back(std::make_unique<SubmenuButton>(translated(instance, "Image Quality"), std::move(quality)));
    // No codec records means no codec submenu, whereas Image Quality is added even when its list
    // is empty.
    if (m_loaded->codec.empty()) {
        return;
    }
    ToolbarMenuChildren codec;
    for (const auto& record : m_loaded->codec) {
        codec.push_back(radioEntry(record, true));
    }
    out.push_back(std::make_unique<SubmenuButton>(translated(instance, "Codec"), std::move(codec)));
}

void DisplayMenu::virtualDisplays(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    if (!showVirtualDisplayMenu(*root)) {
        return;
    }
    auto menu = getVirtualDisplayMenuChildren(root, m_peerId);
    ToolbarMenuChildren entries;
    for (const auto& item : menu->items()) {
        using Kind = VirtualDisplayItem::Kind;
        const QString label = QString::fromStdString(item.label);
        switch (item.kind) {
        case Kind::check: {
            std::function<void(bool)> change;
            // A disabled item keeps its label and check mark but gets an empty handler.
            if (item.enabled && item.onChanged) {
                change = [onChanged = item.onChanged](bool on) { onChanged(on); };
            }
            entries.push_back(std::make_unique<CkbMenuButton>(item.checked, std::move(change), label));
            break;
        }
        case Kind::divider:
            entries.push_back(std::make_unique<ToolbarMenuDivider>());
            break;
        // The count is a label among the actions, so its handler is empty in any case.
        case Kind::count:
            entries.push_back(std::make_unique<ToolbarMenuItemButton>(label, std::function<void()>()));
            break;
        // These three differ in label and handler alone, both of which the item brings along.
        case Kind::remove:
        case Kind::add:
        case Kind::plugOutAll:
            entries.push_back(std::make_unique<ToolbarMenuItemButton>(label, item.enabled ? item.onPressed
                                                                                          : std::function<void()>()));
            break;
        }
    }
    out.push_back(std::make_unique<SubmenuButton>(translated(root->instance, "Virtual display"), std::move(entries)));
}

void DisplayMenu::cursorToggles(ToolbarMenuChildren& out)
{
    // Returning early also avoids a divider with no toggles under it.
    if (m_loaded->cursor.empty()) {
        return;
    }
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    for (const auto& toggle : m_loaded->cursor) {
        out.push_back(checkEntry(toggle));
    }
}

void DisplayMenu::toggles(ToolbarMenuChildren& out)
{
    for (const auto& toggle : m_loaded->displayToggles) {
        out.push_back(checkEntry(toggle));
    }
}

void DisplayMenu::privacyMode(ToolbarMenuChildren& out)
{
    auto root = m_root.lock();
    auto state = PrivacyModeState::find(root->instance.registry(), m_peerId);
    // A non-empty state is enough by itself, so the entry stays when the feature or the keyboard
    // flag is off. With an empty state both of those are needed.
    const bool shown =
        (state && !state->get().empty()) || (root->ffiModel.pi().features.privacyMode && root->ffiModel.keyboard());
    // The state is checked separately because the second condition can hold without one, and it is
    // dereferenced below.
    if (!shown || !state) {
        return;
    }
    auto list = toolbarPrivacyMode(*state, root);
    // A single mode becomes a plain check entry without a divider; two or more go into a submenu
    // after one.
    if (list.size() == 1) {
        out.push_back(checkEntry(list.front()));
        return;
    }
    if (list.empty()) {
        return;
    }
    out.push_back(std::make_unique<ToolbarMenuDivider>());
    ToolbarMenuChildren entries;
    for (const auto& toggle : list) {
        entries.push_back(checkEntry(toggle));
    }
    out.push_back(std::make_unique<SubmenuButton>(translated(root->instance, "Privacy mode"), std::move(entries)));
}

} // namespace ui

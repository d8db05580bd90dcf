/*
 * Decides whether a session's bar is drawn in the page or handed to the shared panel window, and
 * serves the panel with the bar's values and menu. Changes of the panel, full screen or the tabs
 * all lead to build(), which works out m_selected at once but posts the claim or release to the
 * scheduler. When the panel's current owner then becomes this overlay's, build() runs again and
 * removes the in-page bar. Owner is the object the panel knows the overlay by; its address serves
 * as the identity in release and comparison.
 */
#include "overlay_session_toolbar.h"

#include "session_bar_layout.h"

#include <desktop_tab_controller.h>
#include <state_global.h>
#include <ui_instance.h>

#include <QMenu>

namespace ui {

bool overlayTabSelected(const DesktopTabState* tabs, const std::string& peerId)
{
    if (tabs == nullptr) {
        return true;
    }
    const int i = tabs->selected;
    // The sign is tested before the cast, which would turn -1 into a huge index. With two tabs, 0
    // and 1 go on to the key comparison, while -1 and 2 give false.
    return i >= 0 && i < int(tabs->tabs.size()) && tabs->tabs[std::size_t(i)].key == peerId;
}

// The overlay's side of the panel: its values, size and menu.
class OverlaySessionToolbar::Owner final : public ToolbarPanelOwner
{
public:
    // The owner is shared, so a holder can outlast the overlay. The guarded pointer is null from
    // then on, and the methods answer with an empty id, a default spec or no menu.
    explicit Owner(OverlaySessionToolbar& overlay)
        : m_overlay(&overlay)
    {}

    std::string peerId() const override { return m_overlay ? m_overlay->m_peerId : std::string(); }
    PanelState panelState() const override
    {
        // Fetched once, so all the fields below describe the same moment.
        const auto spec = panelView();
        PanelState state;
        state.displays = spec.displays;
        state.display = spec.display;
        state.mic = spec.mic;
        state.sound = spec.sound;
        state.chat = spec.chat;
        state.dark = spec.brightness == Brightness::dark;
        for (auto key : kPanelLabelKeys) {
            const std::string k(key);
            // Without a translator the key itself serves as the label.
            state.labels[k] = spec.translate ? spec.translate(k) : k;
        }
        return state;
    }
    QSize panelSize() const override { return toolbarPanelSize(panelView().displays).toSize(); }
    SessionToolbarViewSpec panelView() const override
    {
        return m_overlay ? m_overlay->m_spec() : SessionToolbarViewSpec{};
    }
    void showMenu(const PanelPlacement& placement) override
    {
        if (!m_overlay) {
            return;
        }
        QWidget* window = m_overlay->window();
        const auto spec = panelView();
        // Computed from the window's size alone, so it is in the window's coordinates and is
        // mapped to the screen below.
        const QRect rect = panelMenuRect(placement, spec.displays, window->size());
        // A "More" button of the bar's own, unseen, whose menu opens at the main window's edge;
        // being the overlay's child, its callbacks end with the overlay.
        delete m_menu;
        MenuToolbarButtonSpec more;
        more.menuItems = spec.menuItems;
        more.onMenuOpened = spec.onMenuOpened;
        more.onMenuCanceled = spec.onMenuCanceled;
        more.onMenuSelected = spec.onMenuSelected;
        more.headerColor = ColorScheme::of(spec.brightness).onSurfaceVariant;
        m_menu = new MenuToolbarButton(std::move(more), m_overlay);
        m_menu->setObjectName("panelMoreMenu");
        // Hiding the button does not stop its menu, which is a top-level popup.
        m_menu->hide();
        m_menu->menu().popup(window->mapToGlobal(rect.topLeft()));
    }

    QPointer<OverlaySessionToolbar> m_overlay;
    QPointer<MenuToolbarButton> m_menu;
};

OverlaySessionToolbar::OverlaySessionToolbar(UiInstance& instance, std::string peerId, DesktopTabController* tabs,
                                             std::function<SessionToolbarViewSpec()> spec, Rx<bool>& keepVisible,
                                             AnimationsSetting& animations, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_peerId(std::move(peerId))
    , m_tabs(tabs)
    , m_spec(std::move(spec))
    , m_keepVisible(keepVisible)
    , m_animations(animations)
    , m_owner(std::make_shared<Owner>(*this))
{
    setObjectName("overlaySessionToolbar");
    auto& panel = ToolbarPanelWindow::of(instance);
    auto rebuild = [this] { build(); };
    connect(&panel.enabled, &RxBase::changed, this, rebuild);
    connect(&panel.current, &RxBase::changed, this, rebuild);
    connect(&stateGlobal(instance).fullscreen, &RxBase::changed, this, rebuild);
    if (tabs) {
        connect(&tabs->changes, &RxBase::changed, this, rebuild);
    }
    // The signals report later changes only, so the first state is worked out here.
    build();
}

OverlaySessionToolbar::~OverlaySessionToolbar()
{
    // Done directly: a task posted from here would find its guarded pointer null and do nothing.
    // m_owner is still alive, as members are destroyed after this body.
    ToolbarPanelWindow::of(m_instance).release(m_owner.get());
}

void OverlaySessionToolbar::build()
{
    auto& panel = ToolbarPanelWindow::of(m_instance);
    m_selected = panel.enabled.get() && !stateGlobal(m_instance).fullscreen.get() &&
                 overlayTabSelected(m_tabs ? &m_tabs->state() : nullptr, m_peerId);
    // Claimed or released after this frame's work, never inside the build.
    QPointer<OverlaySessionToolbar> self(this);
    // The task reads m_selected when it runs, so several builds before it lead to the same, latest
    // decision.
    m_instance.scheduler().post([self] {
        if (!self) {
            return;
        }
        auto& panel = ToolbarPanelWindow::of(self->m_instance);
        if (self->m_selected) {
            panel.claim(self->m_owner);
        } else {
            panel.release(self->m_owner.get());
        }
    });
    // Being selected is not enough: the in-page bar stays until the panel has taken this owner, so
    // the claim leaves no gap without a bar. Losing the selection brings it back in this same
    // call.
    const bool inPanel = m_selected && panel.current.get() == m_owner.get();
    if (inPanel) {
        delete m_bar;
        return;
    }
    if (!m_bar) {
        auto viewSpec = m_spec();
        viewSpec.floating = true;
        viewSpec.axis = Qt::Horizontal;
        // Copied out before viewSpec is moved from.
        auto translate = viewSpec.translate;
        m_bar = new AutoHideToolbar(m_instance.scheduler(), m_animations, new SessionToolbarView(std::move(viewSpec)),
                                    m_keepVisible, std::move(translate), this);
        // A resize event may not follow, and a child added to a visible parent stays hidden until
        // shown.
        m_bar->setGeometry(rect());
        m_bar->show();
    }
}

void OverlaySessionToolbar::refresh()
{
    // build() keeps an existing bar with the values it was made with, so new values need a new
    // bar. While the panel shows the bar, there is nothing to delete and the effect is the
    // repeated claim.
    delete m_bar;
    build();
}

const ToolbarPanelOwner* OverlaySessionToolbar::panelOwner() const
{
    return m_owner.get();
}

void OverlaySessionToolbar::resizeEvent(QResizeEvent*)
{
    if (m_bar) {
        m_bar->setGeometry(rect());
    }
}

} // namespace ui

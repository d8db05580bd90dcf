/*
 * Assembles the peer pane and keeps it in step with the shared PeerTabModel. User actions change
 * the model or a shared option; the resulting changed signals come back to rebuild() or
 * refreshHeader(), which pick the view and the header buttons to show. A tap goes through tapTab()
 * to handleTabSelection(), which also starts the tab's load. The address book's loading flag takes
 * an extra step through m_abLoading, because the current book, and with it the flag, can change.
 */
#include "peer_tab_page.h"

#include "peer_tab_options.h"

#include <address_book_panel.h>
#include <ffi.h>
#include <my_group_panel.h>
#include <peer_card.h>
#include <peers_view.h>
#include <platform_ffi.h>
#include <theme.h>
#include <translate_options.h>
#include <user_model.h>

#include <ui_log.h>

#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kLogTarget = "peer_tab_page";
constexpr QMargins kPanelMenuPadding{12, 0, 3, 0};

// Dereferences the root unchecked, so it must exist when the page uses it; the load callbacks
// below test the pointer themselves.
FFI& rootOf(UiInstance& instance)
{
    return *globalFFI(instance);
}

} // namespace

PeerTabPage::PeerTabPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_model(rootOf(instance).peerTabModel)
    , m_visibleFixed(isOptionFixed(instance, "peer-tab-visible"))
{
    setObjectName("peerTabPage");
    FFI& root = rootOf(instance);
    UiInstance* ui = &instance;
    // The array index is the tab number used by the model and by entry(). The views start without
    // a parent and get one when added to m_views.
    m_entries[0].view = new RecentPeersView(instance, root.recentPeersModel);
    m_entries[1].view = new FavoritePeersView(instance, root.favoritePeersModel);
    m_entries[2].view = new DiscoveredPeersView(instance, root.lanPeersModel);
    m_entries[3].view = new AddressBook(instance, kPanelMenuPadding);
    m_entries[3].load = [ui](std::optional<bool> hint) {
        if (FFI* r = globalFFI(*ui)) {
            // What counts is whether a hint is present, not its value. A tab selection passes
            // false and pulls without force; the refresh button passes nothing and forces
            // listAndCurrent.
            const auto force = hint ? std::nullopt : std::optional<ForcePullAb>(ForcePullAb::listAndCurrent);
            ui->spawn(r->abModel.pullAb(force), "peer tab: address book pull");
        }
    };
    m_entries[4].view = new MyGroup(instance, kPanelMenuPadding);
    m_entries[4].load = [ui](std::optional<bool> hint) {
        if (FFI* r = globalFFI(*ui)) {
            // Here too !hint tests for presence: a hint of false gives pull(false), no hint gives
            // pull(true).
            ui->spawn(r->groupModel.pull(!hint), "peer tab: group pull");
        }
    };
    // Has to run before buildHeaderRow(), since the view drop-down takes its first icon from the
    // layout loaded here.
    loadLocalOptions();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headerHolder = new QWidget(this);
    headerHolder->setObjectName("peerTabHeader");
    headerHolder->setFixedHeight(kHeaderHeight);
    m_headerStack = new QStackedLayout(headerHolder);
    m_header = buildHeaderRow();
    // The order matters: refreshHeader() selects the normal header as index 0 and the
    // multi-selection bar as index 1.
    m_headerStack->addWidget(m_header);
    m_multiBar = new MultiSelectionBar(instance, m_model);
    m_headerStack->addWidget(m_multiBar);
    column->addWidget(headerHolder);

    auto* viewHolder = new QWidget(this);
    auto* viewMargins = new QVBoxLayout(viewHolder);
    viewMargins->setContentsMargins(0, kViewMargin, 0, kViewMargin);
    auto* stackHolder = new QWidget(viewHolder);
    m_views = new QStackedLayout(stackHolder);
    for (auto& entry : m_entries) {
        m_views->addWidget(entry.view);
    }
    m_empty = new QWidget;
    m_empty->setObjectName("peerTabEmpty");
    // Lets a right-click open the visibility menu even while every tab is hidden and this area is
    // all that is shown.
    m_empty->installEventFilter(this);
    m_views->addWidget(m_empty);
    viewMargins->addWidget(stackHolder);
    column->addWidget(viewHolder, 1);

    // Connected last, because the handlers use the header, the multi-selection bar and the view
    // stack built above.
    connect(&m_model, &RxBase::changed, this, [this] { rebuild(); });
    connect(&hideAbTagsPanel(instance), &RxBase::changed, this, [this] { refreshHeader(); });
    connect(&root.userModel.userName, &RxBase::changed, this, [this] { refreshHeader(); });
    connect(&root.abModel.currentName, &RxBase::changed, this, [this] { followCurrentBook(); });
    connect(&root.abModel.addressbooks, &RxBase::changed, this, [this] { followCurrentBook(); });
    followCurrentBook();
    rebuild();
}

PeerTabPage::~PeerTabPage()
{
    m_repair.cancel();
    // The slot writes m_abLoading, a member destroyed before QObject's destructor would drop the
    // connection.
    disconnect(m_bookLoading);
}

void PeerTabPage::loadLocalOptions()
{
    auto stored = callCore(m_instance, [](auto& core) { return core.getLocalUiOption("peer-card-ui-type"); });
    // A failed read, an empty text or one that is no number leaves the layout unchanged.
    if (stored && !stored->empty()) {
        if (auto type = peerUiTypeFromOption(*stored)) {
            peerCardUiType(m_instance).set(*type);
        }
    }
    auto hide = callCore(m_instance, [](auto& core) { return core.mainGetLocalOption("hideAbTagsPanel"); });
    hideAbTagsPanel(m_instance).set(hide && *hide == "Y");
}

QWidget* PeerTabPage::buildHeaderRow()
{
    const auto& scheme = MyTheme::current(m_instance).scheme;
    const QColor color = scheme.onSurfaceVariant;
    auto* header = new QWidget;
    header->setObjectName("peerTabHeaderRow");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_switchBar = new PeerTabSwitchBar(
        m_instance, m_model, [this](int tab) { tapTab(tab); }, [this](QPoint at) { openVisibilityMenu(at); }, header);
    row->addWidget(m_switchBar, 1);
    m_search = new PeerSearchBar(m_instance, header);
    row->addWidget(m_search);
    FFI& root = rootOf(m_instance);
    // No hint: the pull is forced.
    const auto refresh = [this] {
        if (const auto& load = m_entries[std::size_t(m_model.currentTab())].load) {
            load(std::nullopt);
        }
    };
    // This button watches the page's own copy of the flag, which followCurrentBook() redirects;
    // the group button can watch its model's flag directly.
    m_abRefresh = new RefreshWidget(refresh, color, m_abLoading, translatedText(m_instance, "Refresh"), header);
    m_abRefresh->setObjectName("abRefresh");
    row->addWidget(m_abRefresh);
    m_groupRefresh =
        new RefreshWidget(refresh, color, root.groupModel.groupLoading, translatedText(m_instance, "Refresh"), header);
    m_groupRefresh->setObjectName("groupRefresh");
    row->addWidget(m_groupRefresh);
    m_multiSelect = new HoverAction(
        QStringLiteral(":/assets/checkbox-outline.svg"), scheme.onSurface, 18, translatedText(m_instance, "Select"),
        [this] { m_model.setMultiSelectionMode(true); }, header);
    m_multiSelect->setObjectName("multiSelectButton");
    row->addWidget(m_multiSelect);
    m_viewDropdown = new PeerViewDropdown(m_instance, header);
    row->addWidget(m_viewDropdown);
    m_sortDropdown = new PeerSortDropdown(m_instance, header);
    row->addWidget(m_sortDropdown);
    m_tagToggle = new HoverAction(
        QStringLiteral(":/assets/tag.svg"), color, 18, translatedText(m_instance, "Toggle Tags"),
        [this] { toggleTagPanel(); }, header);
    m_tagToggle->setObjectName("tagPanelToggle");
    m_tagToggle->setHoverableWhenFalse(&hideAbTagsPanel(m_instance));
    row->addWidget(m_tagToggle);
    return header;
}

void PeerTabPage::followCurrentBook()
{
    // Without this, the previous book's flag would go on writing m_abLoading. On the first call
    // the connection is empty and nothing happens.
    disconnect(m_bookLoading);
    Rx<bool>& loading = rootOf(m_instance).abModel.currentAbLoading();
    m_bookLoading = connect(&loading, &RxBase::changed, this, [this, &loading] { m_abLoading.set(loading.get()); });
    // The signal reports later changes only, so the present value is copied once.
    m_abLoading.set(loading.get());
}

void PeerTabPage::handleTabSelection(int tab)
{
    if (tab < 0 || tab >= kPeerTabCount) {
        return;
    }
    // Tapping the current tab again keeps its list but still runs its load. On a real change the
    // list is emptied before the switch, so the new tab does not start with the old tab's peers.
    if (tab != m_model.currentTab()) {
        m_model.setCurrentTabCachedPeers({});
    }
    m_model.setCurrentTab(tab);
    if (const auto& load = m_entries[std::size_t(tab)].load) {
        load(false);
    }
}

void PeerTabPage::tapTab(int tab)
{
    if (isOptionFixed(m_instance, "peer-tab-index")) {
        return;
    }
    handleTabSelection(tab);
    storeLocalUiOption(m_instance, "peer-tab-index", std::to_string(tab));
}

void PeerTabPage::toggleTagPanel()
{
    Rx<bool>& hidden = hideAbTagsPanel(m_instance);
    // The text describes the state after the toggle, so it is worked out before hidden changes: a
    // panel shown now stores "Y", one hidden now stores "N" on a custom client. loadLocalOptions()
    // reads anything but "Y" as shown.
    const std::string stored = hidden.get() ? (isCustomClient(m_instance) ? "N" : "") : "Y";
    storeLocalOption(m_instance, "hideAbTagsPanel", stored);
    hidden.set(!hidden.get());
}

void PeerTabPage::openVisibilityMenu(QPoint globalPosition)
{
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function.
    ui::openVisibilityMenu(m_instance, m_model, m_visibleFixed, globalPosition);
}

QWidget* PeerTabPage::shownView() const
{
    return m_views->currentWidget();
}

void PeerTabPage::refreshHeader()
{
    const int tab = m_model.currentTab();
    m_headerStack->setCurrentIndex(m_model.multiSelectionMode() ? 1 : 0);
    m_abRefresh->setVisible(tab == int(PeerTabIndex::ab));
    m_groupRefresh->setVisible(tab == int(PeerTabIndex::group));
    // With no cached peers there is nothing to select, so the button is hidden.
    m_multiSelect->setVisible(!m_model.currentTabCachedPeers().empty());
    m_sortDropdown->setVisible(tab != int(PeerTabIndex::recent));
    m_tagToggle->setVisible(tab == int(PeerTabIndex::ab));
    m_multiBar->rebuild();
}

void PeerTabPage::rebuild()
{
    m_switchBar->rebuild();
    refreshHeader();
    const auto visible = m_model.visibleEnabledOrderedIndexs();
    const int current = m_model.currentTab();
    if (visible.empty()) {
        m_views->setCurrentWidget(m_empty);
        return;
    }
    if (std::find(visible.begin(), visible.end(), current) != visible.end()) {
        m_views->setCurrentWidget(m_entries[std::size_t(current)].view);
        return;
    }
    // The current tab is hidden or disabled. With tabs 1 and 3 visible and 4 current, view 0 is
    // shown for the moment and the queued repair then makes 1 current.
    log::warn(kLogTarget, "should not happen! currentTab not in visibleIndexs");
    m_views->setCurrentWidget(m_entries[0].view);
    // Repeated rebuilds leave a single repair pending. It is delayed because rebuild() runs inside
    // the model's changed signal, and it asks for the visible tabs again since they may have
    // changed by then.
    m_repair.cancel();
    m_repair = m_instance.scheduler().singleShot(0, [this] {
        const auto shown = m_model.visibleEnabledOrderedIndexs();
        if (!shown.empty()) {
            m_model.setCurrentTab(shown.front());
        }
    });
}

bool PeerTabPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && watched->isWidgetType()) {
        openVisibilityMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Consumes the event, so no other widget answers the same right-click.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PeerTabPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The search bar is absent here because it handles the language change itself; the
        // drop-downs' menu texts are translated afresh at each opening.
        m_multiSelect->setToolTip(translatedText(m_instance, "Select"));
        m_viewDropdown->setToolTip(translatedText(m_instance, "Change view"));
        m_sortDropdown->setToolTip(translatedText(m_instance, "Sort by"));
        m_tagToggle->setToolTip(translatedText(m_instance, "Toggle Tags"));
        m_abRefresh->setToolTip(translatedText(m_instance, "Refresh"));
        m_groupRefresh->setToolTip(translatedText(m_instance, "Refresh"));
        m_switchBar->rebuild();
    }
    QWidget::changeEvent(event);
}

} // namespace ui

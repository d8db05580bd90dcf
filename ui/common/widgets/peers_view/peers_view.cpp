/*
 * Shows one peer list as cards or an empty tip, and asks the core for the online state of the
 * cards in view. A change of the list, search text or sort key leads to rebuild, which runs
 * matchPeers and fills both the card model and the tab model. Layouts, scrolls and resizes reach
 * the visibility tracker, whose reports maintain m_visibleIds. A timer calls turn, which compares
 * those ids with the last queried set and sends a query when one is due. Showing the view starts
 * this and hiding it stops it; changes missed meanwhile are picked up by the rebuild in start.
 */
#include "peers_view.h"

#include "peers_pane_state.h"

#include <ffi.h>
#include <fire_core.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <peer_card.h>
#include <platform_ffi.h>
#include <theme.h>
#include <translate_options.h>

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

constexpr int kColumnGap = 12;
constexpr int kRowGap = 6;
constexpr int kListGap = 12;
constexpr int kEmptyIconSize = 64;

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

// Null when there is no root; rebuild then skips the tab model.
PeerTabModel* tabModel(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    return root ? &root->peerTabModel : nullptr;
}

} // namespace

// Both branches set flow, wrapping, grid size and spacing, because one view is switched between
// layouts and would otherwise keep values of the former one.
void PeerCardsView::applyLayout(PeerUiType type)
{
    setUniformItemSizes(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    if (type == PeerUiType::list) {
        setViewMode(QListView::ListMode);
        setFlow(QListView::TopToBottom);
        setWrapping(false);
        // An empty size turns the grid off, so the rows take their size from the delegate.
        setGridSize({});
        // Half the gap around every row: 12 between two rows.
        setSpacing(kListGap / 2);
    } else {
        setViewMode(QListView::IconMode);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        // The gaps are part of the grid cell here, 12 added to the card's width and 6 to its
        // height, so no spacing is added on top.
        setSpacing(0);
        const QSize card = PeerCardDelegate::cardSize(type, 0);
        setGridSize({card.width() + kColumnGap, card.height() + kRowGap});
    }
    // IconMode turns these on; cards are not dragged or selected by the view.
    setDragEnabled(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    scheduleDelayedItemsLayout();
}

// The base class lays out first, so the callback sees the new item positions.
void PeerCardsView::doItemsLayout()
{
    QListView::doItemsLayout();
    if (onGeometryChanged) {
        onGeometryChanged();
    }
}

void PeerCardsView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (onGeometryChanged) {
        onGeometryChanged();
    }
}

void PeerCardsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    if (onGeometryChanged) {
        onGeometryChanged();
    }
}

BasePeersView::BasePeersView(UiInstance& instance, PeerTabIndex tab, Peers& list, PeerFilter filter, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_tab(tab)
    , m_list(list)
    , m_filter(std::move(filter))
    , m_cards(new PeerCardsView(this))
    , m_empty(new QWidget(this))
{
    setObjectName("peersView");
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    const WindowTheme& theme = MyTheme::current(instance);
    const QColor text = theme.palette.color(QPalette::WindowText);
    auto* column = new QVBoxLayout(m_empty);
    column->addStretch(1);
    column->addWidget(IconGlyph::label(icons::kSentimentDissatisfied, kEmptyIconSize, text, m_empty), 0,
                      Qt::AlignHCenter);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName("peersViewEmptyTip");
    m_emptyText->setTextFormat(Qt::PlainText);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    column->addWidget(m_emptyText);
    column->addStretch(1);
    m_stack->addWidget(m_empty);

    m_cards->setObjectName("peerCards");
    m_cards->setFrameShape(QFrame::NoFrame);
    // Like the platform's overlay bars, scrolling takes no width from the cards: a bar that comes
    // and goes would change the number of grid columns under the pointer.
    m_cards->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_cards->setModel(&m_model);
    m_cards->setItemDelegate(new PeerCardDelegate(instance, tab, *m_cards));
    m_cards->applyLayout(peerCardUiType(instance).get());
    m_stack->addWidget(m_cards);

    // A card is named by the list name followed by the peer id; peerIdOf takes the name off again.
    m_tracker = std::make_unique<VisibilityTracker>(
        *m_cards, [this](int row) { return m_list.name + m_model.peers()[std::size_t(row)]->id; },
        [this](const std::string& cardId, double fraction) { onVisibilityChanged(cardId, fraction); });
    // Set only now because the lambda uses the tracker without a check; a layout before this point
    // finds the hook empty.
    m_cards->onGeometryChanged = [this] { m_tracker->update(); };

    // Unlike the rebuilds below, a new layout is applied to a hidden view too.
    connect(&peerCardUiType(instance), &RxBase::changed, this,
            [this] { m_cards->applyLayout(peerCardUiType(m_instance).get()); });
    const auto rebuildShown = [this] {
        if (m_running) {
            rebuild();
        }
    };
    connect(&m_list, &RxBase::changed, this, rebuildShown);
    connect(&peerSearchText(instance), &RxBase::changed, this, rebuildShown);
    connect(&peerSort(instance), &RxBase::changed, this, rebuildShown);
    // The view is not running yet, so this fills the cards or the tip without a query or a change
    // to the tab model.
    rebuild();
}

BasePeersView::~BasePeersView()
{
    // The task spawned in start holds a plain pointer to this view; clearing the session flag
    // keeps it from using that pointer later.
    stop();
    // The cards go after the members they report to.
    m_cards->onGeometryChanged = nullptr;
    m_cards->setModel(nullptr);
}

std::string BasePeersView::emptyTipKey(const std::string& loadEvent)
{
    if (loadEvent == "load_recent_peers") {
        return "empty_recent_tip";
    }
    if (loadEvent == "load_fav_peers") {
        return "empty_favorite_tip";
    }
    if (loadEvent == "load_lan_peers") {
        return "empty_lan_tip";
    }
    if (loadEvent == "load_address_book_peers") {
        return "empty_address_book_tip";
    }
    return "Empty";
}

QString BasePeersView::emptyTip() const
{
    // The label keeps its last text while cards are shown, so the current page decides.
    return m_stack->currentWidget() == m_empty ? m_emptyText->text() : QString();
}

void BasePeersView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A minimised window leaves the view running, so its restore must not start a second run.
    if (!m_running) {
        start();
    }
}

void BasePeersView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The system's hide of a minimised window keeps the view on screen, as far as polling goes.
    if (!event->spontaneous()) {
        stop();
    }
}

void BasePeersView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Done even while cards are shown, since rebuild sets the text only when the list is
        // empty.
        m_emptyText->setText(translated(m_instance, emptyTipKey(m_list.loadEvent)));
    }
    QWidget::changeEvent(event);
}

void BasePeersView::start()
{
    m_running = true;
    // Each run gets its own flag. A late answer from an earlier run still holds the old flag,
    // which stop set to false, and so cannot change this run.
    m_session = std::make_shared<bool>(true);
    const std::int64_t now = m_instance.scheduler().nowMs();
    m_visibleIds.clear();
    m_lastQueriedIds.clear();
    m_lastChangeTime = now;
    m_lastQueryTime = now;
    m_queryCount = 0;
    m_windowActive = true;
    // Until the core answers, the slower public limits apply; they also stay when no answer comes.
    m_publicServer = true;
    m_queryInterval = kPublicIntervalMs;
    m_windowListener = m_instance.mainWindowControl().addListener([this](host::WindowEvent e) { onWindowEvent(e); });
    // The lambda captures nothing and takes its values as parameters: a coroutine keeps its
    // parameters, while captures would die with the temporary lambda at its first suspension.
    m_instance.spawn(
        [](UiInstance& instance, BasePeersView* view, std::shared_ptr<bool> session) -> Task<void> {
            auto answer = co_await callCore(instance, [](auto& core) { return core.mainIsUsingPublicServer(); });
            // The flag is tested before view is touched, as the view may be gone by now.
            if (*session && answer && !*answer) {
                view->m_publicServer = false;
                view->m_queryInterval = kOtherIntervalMs;
            }
        }(m_instance, this, m_session),
        "mainIsUsingPublicServer");
    m_loop = m_instance.scheduler().periodic(kLoopMs, [this] { turn(); });
    requestLoad();
    // m_visibleIds was emptied above, so the tracker's record is dropped as well; its update comes
    // after rebuild, when the cards are in the model.
    m_tracker->forget();
    rebuild();
    m_tracker->update();
}

void BasePeersView::stop()
{
    // Makes the destructor's call a no-op after a hide, and guards the flag below, which is null
    // until the first start.
    if (!m_running) {
        return;
    }
    m_running = false;
    *m_session = false;
    m_loop.cancel();
    m_windowListener.reset();
}

void BasePeersView::refilter()
{
    rebuild();
}

// Brings the page, the card model and the tab model in line with the list. While the view is not
// running it touches only its own widgets.
void BasePeersView::rebuild()
{
    PeerTabModel* tabs = tabModel(m_instance);
    // The tip is for an empty list only. A search that matches nothing goes on below and shows the
    // card page without cards.
    if (m_list.peers.empty()) {
        if (tabs && m_running) {
            tabs->setCurrentTabCachedPeers({});
        }
        m_model.setPeers({});
        m_tracker->forget();
        m_emptyText->setText(translated(m_instance, emptyTipKey(m_list.loadEvent)));
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    auto& sort = peerSort(m_instance);
    auto matched = matchPeers(peerSearchText(m_instance).get(), sort.get(), m_list.peers.get(), m_tab,
                              m_list.loadEvent != "load_recent_peers", m_filter);
    // matchPeers has already fallen back to the first key for this pass; this call replaces the
    // stored option.
    if (matched.invalidSort && m_running) {
        const std::string first(PeerSortType::values[0]);
        fire("setLocalUiOption", [first](auto& core) { return core.setLocalUiOption("peer-sorting", first); });
    }
    // Cut after the sort and search, so of 1200 matches the first 1000 in display order remain.
    if (matched.peers.size() > kMaxShownPeers) {
        matched.peers.resize(kMaxShownPeers);
    }
    m_stack->setCurrentWidget(m_cards);
    if (!m_running) {
        m_model.setPeers(std::move(matched.peers));
        return;
    }
    if (tabs) {
        // Must come before the move into the card model further down, which empties matched.peers.
        tabs->setCurrentTabCachedPeers(matched.peers);
    }
    // After a load, the shown peers all count as visible and are queried at once, before the
    // tracker has reported; its later reports narrow the set. A repeated id is kept once, at its
    // first place.
    if (m_list.event == Peers::UpdateEvent::load) {
        m_visibleIds.clear();
        for (const auto& peer : matched.peers) {
            if (std::find(m_visibleIds.begin(), m_visibleIds.end(), peer->id) == m_visibleIds.end()) {
                m_visibleIds.push_back(peer->id);
            }
        }
        queryOnlines(true);
    }
    // Compares pointers, not fields, so a record changed in place counts as equal.
    if (matched.peers == m_model.peers()) {
        // The same records, online flags changed in place: a repaint, the scroll position kept.
        m_cards->viewport()->update();
    } else {
        m_model.setPeers(std::move(matched.peers));
        m_tracker->forget();
    }
}

void BasePeersView::onVisibilityChanged(const std::string& cardId, double fraction)
{
    if (!m_running) {
        return;
    }
    const std::string id = peerIdOf(cardId);
    auto it = std::find(m_visibleIds.begin(), m_visibleIds.end(), id);
    // Even a sliver of a card counts as visible; a fraction of 0 removes it.
    if (fraction > kVisibleAbove) {
        if (it == m_visibleIds.end()) {
            m_visibleIds.push_back(id);
        }
    } else if (it != m_visibleIds.end()) {
        m_visibleIds.erase(it);
    }
    // Set on each report, even if the ids stay the same, so steady scrolling keeps putting off the
    // query in turn.
    m_lastChangeTime = m_instance.scheduler().nowMs();
}

// Turns "fav peer22" back into "22" for a list named "fav peer". An empty name returns early,
// because searching for an empty text always succeeds and the loop would never end.
std::string BasePeersView::peerIdOf(const std::string& cardId) const
{
    std::string id = cardId;
    const std::string& name = m_list.name;
    if (name.empty()) {
        return id;
    }
    for (auto at = id.find(name); at != std::string::npos; at = id.find(name, at)) {
        id.erase(at, name.size());
    }
    return id;
}

void BasePeersView::turn()
{
    const std::int64_t now = m_instance.scheduler().nowMs();
    // As sets, the order of the ids and repeats make no difference.
    const std::set<std::string> visible(m_visibleIds.begin(), m_visibleIds.end());
    if (visible != m_lastQueriedIds) {
        // Whether or not the window has the focus.
        if (now - m_lastChangeTime > kSettleMs) {
            queryOnlines(false);
        }
        return;
    }
    // On the public server this sends three rounds and then rests until the window regains focus
    // or a new query resets the count; elsewhere it goes on while the window is active.
    if (m_windowActive && (m_queryCount < kPublicRounds || !m_publicServer) &&
        now - m_lastQueryTime >= m_queryInterval && !m_visibleIds.empty()) {
        sendQuery(m_visibleIds);
        m_lastQueryTime = now;
        ++m_queryCount;
    }
}

void BasePeersView::queryOnlines(bool forLoad)
{
    const std::int64_t now = m_instance.scheduler().nowMs();
    if (!m_visibleIds.empty()) {
        sendQuery(m_visibleIds);
        m_queryCount = 0;
    }
    // Recorded even when nothing is visible and nothing was sent, so turn no longer sees a
    // difference.
    m_lastQueriedIds = std::set<std::string>(m_visibleIds.begin(), m_visibleIds.end());
    if (forLoad) {
        m_lastChangeTime = now;
    } else {
        // The periodic query is due again at once.
        m_lastQueryTime = now - m_queryInterval;
    }
}

// Works on its own copy of the ids, so m_visibleIds may change while the call is under way.
void BasePeersView::sendQuery(std::vector<std::string> ids)
{
    fire("queryOnlines", [ids = std::move(ids)](auto& core) { return core.queryOnlines(ids); });
}

void BasePeersView::onWindowEvent(host::WindowEvent event)
{
    if (event == host::WindowEvent::Blur) {
        m_queryCount = kPublicRounds;
        m_windowActive = false;
    } else if (event == host::WindowEvent::Focus) {
        // Returning to the window grants the public server another three rounds.
        m_queryCount = 0;
        m_windowActive = true;
    }
}

RecentPeersView::RecentPeersView(UiInstance& instance, Peers& list, QWidget* parent)
    : BasePeersView(instance, PeerTabIndex::recent, list, {}, parent)
{}

// The answer is not used here; the peers appear when the list reports a change and rebuild runs.
void RecentPeersView::requestLoad()
{
    fire("mainLoadRecentPeers", [](auto& core) { return core.mainLoadRecentPeers(); });
}

FavoritePeersView::FavoritePeersView(UiInstance& instance, Peers& list, QWidget* parent)
    : BasePeersView(instance, PeerTabIndex::fav, list, {}, parent)
{}

void FavoritePeersView::requestLoad()
{
    fire("mainLoadFavPeers", [](auto& core) { return core.mainLoadFavPeers(); });
}

DiscoveredPeersView::DiscoveredPeersView(UiInstance& instance, Peers& list, QWidget* parent)
    : BasePeersView(instance, PeerTabIndex::lan, list, {}, parent)
{}

// Sends two calls, and the second does not wait for an answer to the first.
void DiscoveredPeersView::requestLoad()
{
    fire("mainLoadLanPeers", [](auto& core) { return core.mainLoadLanPeers(); });
    fire("mainDiscover", [](auto& core) { return core.mainDiscover(); });
}

} // namespace ui

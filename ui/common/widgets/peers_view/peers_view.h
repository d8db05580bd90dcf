#pragma once

// The peer list views of the connection pane: one list model's peers as cards (the card delegate
// over a QListView, in the grid, tile or list layout of peerCardUiType), filtered by the pane's
// search text and sorted by its sort key, at most 1,000 of them, or an empty tip.
//
// While a view is on screen it asks the core to load its list and keeps the online state of the
// cards on screen fresh: a changed set of visible cards that has been stable for a second is
// queried, then periodically while the window has the focus (every 20 s and at most three rounds
// on the public server, every 6 s otherwise). A hidden view sends nothing. GUI thread.

#include "match_peers.h"
#include "visibility_tracker.h"

#include <fire_core.h>
#include <peer_card_delegate.h>
#include <peers.h>
#include <scheduler.h>
#include <ui_instance.h>
#include <window_listeners.h>

#include <QLabel>
#include <QListView>
#include <QStackedLayout>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui {

// The list under the cards: it tells its tracker after every layout, scroll and resize.
class PeerCardsView : public QListView
{
public:
    using QListView::QListView;

    std::function<void()> onGeometryChanged;
    // Applies the card layout: a vertical list, or wrapping rows of grid cells or tiles.
    void applyLayout(PeerUiType type);
    void doItemsLayout() override;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
};

class BasePeersView : public QWidget
{
public:
    static constexpr std::int64_t kLoopMs = 300;
    static constexpr std::int64_t kSettleMs = 1000;
    static constexpr std::int64_t kPublicIntervalMs = 20000;
    static constexpr std::int64_t kOtherIntervalMs = 6000;
    static constexpr int kPublicRounds = 3;
    static constexpr double kVisibleAbove = 0.00001;

    // `list` is one of the window-wide root's lists and outlives the view.
    BasePeersView(UiInstance& instance, PeerTabIndex tab, Peers& list, PeerFilter filter = {},
                  QWidget* parent = nullptr);
    ~BasePeersView() override;

    PeerTabIndex tab() const { return m_tab; }
    PeerCardsView& cards() { return *m_cards; }
    const PeerCardListModel& shown() const { return m_model; }
    // The empty tip's text while the list is empty, else empty.
    QString emptyTip() const;
    const std::vector<std::string>& visibleIds() const { return m_visibleIds; }
    // The translation key of an empty list by its load event; "Empty" for any other.
    static std::string emptyTipKey(const std::string& loadEvent);

    // A visibility report of a card ("<list name><peer id>").
    void onVisibilityChanged(const std::string& cardId, double fraction);

protected:
    // Asks the core to load the list; each time the view comes on screen.
    virtual void requestLoad() {}
    // Applies a changed filter to the shown cards at once (while on screen).
    void refilter();
    // A core call nobody waits for; a failure is logged.
    template <class F>
    void fire(const char* what, F call)
    {
        m_instance.spawn(fireCore(m_instance, what, std::move(call)), what);
    }
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void start();
    void stop();
    void rebuild();
    void turn();
    void queryOnlines(bool forLoad);
    void sendQuery(std::vector<std::string> ids);
    void onWindowEvent(host::WindowEvent event);
    std::string peerIdOf(const std::string& cardId) const;

    UiInstance& m_instance;
    const PeerTabIndex m_tab;
    Peers& m_list;
    PeerFilter m_filter;
    PeerCardListModel m_model;
    PeerCardsView* m_cards;
    QWidget* m_empty;
    QLabel* m_emptyText;
    QStackedLayout* m_stack;
    std::unique_ptr<VisibilityTracker> m_tracker;

    // Live only while the view is on screen.
    bool m_running = false;
    TimerHandle m_loop;
    host::ListenerHandle m_windowListener;
    std::vector<std::string> m_visibleIds;
    std::set<std::string> m_lastQueriedIds;
    std::int64_t m_lastChangeTime = 0;
    std::int64_t m_lastQueryTime = 0;
    int m_queryCount = 0;
    bool m_windowActive = true;
    bool m_publicServer = true;
    std::int64_t m_queryInterval = kPublicIntervalMs;
    // Cleared when the view stops, so a late answer of the server question changes nothing.
    std::shared_ptr<bool> m_session;
};

class RecentPeersView : public BasePeersView
{
public:
    RecentPeersView(UiInstance& instance, Peers& list, QWidget* parent = nullptr);

protected:
    void requestLoad() override;
};

class FavoritePeersView : public BasePeersView
{
public:
    FavoritePeersView(UiInstance& instance, Peers& list, QWidget* parent = nullptr);

protected:
    void requestLoad() override;
};

class DiscoveredPeersView : public BasePeersView
{
public:
    DiscoveredPeersView(UiInstance& instance, Peers& list, QWidget* parent = nullptr);

protected:
    void requestLoad() override;
};

} // namespace ui

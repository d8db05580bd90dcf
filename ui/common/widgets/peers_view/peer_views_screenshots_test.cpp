// The peer views as a user sees them, with believable peers: the three layouts with 30 cards,
// an empty recent list, and the suggestion rows of the remote-ID field. Written to
// <build>/screenshots/peer_views_*.png.

#include "testing/peers_view_fixture.h"

#include <autocomplete_peer_tile.h>
#include <screenshot.h>

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace ui {
namespace {

// Goes through ten people three times. Nothing is random, so repeated calls give equal peers and
// the pictures stay comparable between runs.
PeerList thirtyPeers()
{
    struct Who
    {
        const char* user;
        const char* host;
        const char* platform;
        const char* alias;
    };
    const Who people[] = {
        {"anna", "Annas-MacBook-Air.local", "Mac OS", ""},
        {"tomas", "TOMAS-PC", "Windows", "Tomas' office PC"},
        {"build", "ci-runner-03", "Linux", "Build server"},
        {"", "pixel-8", "Android", ""},
        {"front desk", "RECEPTION", "Windows", ""},
        {"mira", "mira-thinkpad", "Linux", ""},
        {"peter", "DESKTOP-7Q2LK", "Windows", "Dad's PC"},
        {"lena", "Lenas-MacBook-Pro.local", "Mac OS", ""},
        {"lab", "LAB-PC-04", "Windows", ""},
        {"ops", "db-primary", "Linux", "Database"},
    };
    const std::vector<std::vector<std::string>> tags{
        {}, {"Work"}, {"Work", "Berlin"}, {}, {"Office", "Lobby", "Print"}};
    PeerList out;
    for (int i = 0; i < 30; ++i) {
        const Who& who = people[i % 10];
        auto p = std::make_shared<Peer>();
        // The largest product, 29 * 7919317 = 229660193, fits an int and lies below the modulus.
        // The ids are therefore distinct, have nine digits and rise with i: 310000000, 317919317,
        // up to 539660193.
        p->id = std::to_string(310000000 + i * 7919317 % 600000000);
        p->username = who.user;
        p->hostname = who.host;
        p->platform = who.platform;
        // The first round uses the alias as it is and later rounds add a number: i = 2 gives
        // "Build server", i = 12 "Build server 2" and i = 22 "Build server 3". People without an
        // alias stay without one.
        p->alias = i < 10 ? who.alias : "";
        if (i >= 10 && who.alias[0] != '\0') {
            p->alias = std::string(who.alias) + " " + std::to_string(i / 10 + 1);
        }
        // False when i is a multiple of 3, so ten of the thirty are offline.
        p->online = (i * 7) % 3 != 0;
        p->tags = tags[std::size_t(i) % tags.size()];
        out.push_back(p);
    }
    return out;
}

class PeerViewsScreenshots : public testing::PeersViewFixture
{
protected:
    void loadOnline(Peers& list, const PeerList& peers)
    {
        load(list, peers);
        // The online flags are never written: the answer sets them, as the core's would.
        std::string onlines;
        // Joins the online ids with commas and no leading one, as in "317919317,325838634" for i =
        // 1 and 2.
        for (const auto& p : peers) {
            if (p->online) {
                onlines += (onlines.empty() ? "" : ",") + p->id;
            }
        }
        list.updateOnlineState({{"name", "callback_query_onlines"}, {"onlines", onlines}, {"offlines", ""}});
    }
    // Pending layout and paint work has to settle before the capture; an empty result from the
    // capture counts as a failure.
    void shoot(QWidget& widget, const std::string& name)
    {
        settle();
        EXPECT_FALSE(testing::screenshot(widget, name).empty()) << name;
    }
};

TEST_F(PeerViewsScreenshots, TheThreeLayoutsAnEmptyListAndTheSuggestions)
{
    // Showing a view sends its load call and later online queries, so the answers are set up
    // before any view exists.
    for (const char* method : {"mainLoadRecentPeers", "mainLoadFavPeers", "queryOnlines"}) {
        f.core.answer(method, nullptr);
    }
    // The book lists the five tag names that thirtyPeers hands out.
    useBook(testing::Book::personal, {"Work", "Berlin", "Office", "Lobby", "Print"});
    loadOnline(root->favoritePeersModel, thirtyPeers());
    FavoritePeersView view(instance(), root->favoritePeersModel, window());
    view.setGeometry(0, 0, 720, 480);
    view.show();
    for (auto [type, name] : {std::pair{PeerUiType::grid, "peer_views_grid"},
                              {PeerUiType::tile, "peer_views_tile"},
                              {PeerUiType::list, "peer_views_list"}}) {
        // The type is shared state that the view listens to, so one view is laid out again three
        // times.
        peerCardUiType(instance()).set(type);
        shoot(view, name);
    }
    // Hiding stops this view's polling before the next one starts.
    view.hide();

    // Nothing was loaded into this model, so the view shows its empty tip.
    RecentPeersView recent(instance(), root->recentPeersModel, window());
    recent.setGeometry(0, 0, 720, 360);
    recent.show();
    shoot(recent, "peer_views_empty_recent");
    recent.hide();

    QWidget rows(window());
    rows.setGeometry(0, 0, 319, 4 * AutocompletePeerTile::kHeight);
    auto* column = new QVBoxLayout(&rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto peers = thirtyPeers();
    // These four cover peers with and without an alias and with zero, one, two and three tags.
    for (std::size_t i : {0, 1, 2, 4}) {
        // The tiles are children of rows, which deletes them at the end of the test.
        column->addWidget(new AutocompletePeerTile(
            instance(), [] {}, *peers[i], &rows));
    }
    rows.show();
    shoot(rows, "peer_views_autocomplete");
}

} // namespace
} // namespace ui

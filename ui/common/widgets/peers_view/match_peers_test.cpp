// The search and sort of the peer views, and the pane's stored sort key.

#include "match_peers.h"
#include "peers_pane_state.h"

#include <app_harness.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// Builds one record; an argument left out is an empty text, or offline for the flag.
std::shared_ptr<Peer> peer(std::string id, std::string alias = "", std::string host = "", std::string user = "",
                           bool online = false, std::string note = "")
{
    auto p = std::make_shared<Peer>();
    p->id = std::move(id);
    p->alias = std::move(alias);
    p->hostname = std::move(host);
    p->username = std::move(user);
    p->online = online;
    p->note = std::move(note);
    return p;
}

// Reduces a list to its raw ids in order, so a failed comparison prints readable texts. It reads
// id and not getId, which is why the peer that sorts as "Zed" appears as "9".
std::vector<std::string> ids(const PeerList& peers)
{
    std::vector<std::string> out;
    for (const auto& p : peers) {
        out.push_back(p->id);
    }
    return out;
}

TEST(MatchPeers, SortsSearchesAndKeepsTheRecentOrder)
{
    // This order differs from the result of each of the four sort keys, so a sort that did nothing
    // would fail. The mixed case matters too: by host the lower-cased keys run "", alpha, bravo,
    // mike, zulu, while a case-sensitive sort would put Bravo and Zulu before alpha.
    const PeerList list{
        peer("abc", "", "Zulu", "bob", false, "the ABC office"),
        peer("9", "Zed", "alpha", "Carl", true),
        peer("b2", "", "mike", "anna", false),
        peer("a1", "", "Bravo", "", true),
        peer("x7", "", "", "abcuser", false),
    };
    struct Case
    {
        std::string name;
        QString search;
        std::string sort;
        PeerTabIndex tab;
        bool sorted;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases{
        // "Zed" (an alias, upper case) sorts before the id "abc".
        {"remote id", "", "Remote ID", PeerTabIndex::fav, true, {"9", "a1", "abc", "b2", "x7"}},
        {"remote host lower-cased", "", "Remote Host", PeerTabIndex::fav, true, {"x7", "9", "a1", "b2", "abc"}},
        {"username lower-cased", "", "Username", PeerTabIndex::fav, true, {"a1", "x7", "b2", "abc", "9"}},
        // Online first, each group in the list's order.
        {"stable status", "", "Status", PeerTabIndex::fav, true, {"9", "a1", "abc", "b2", "x7"}},
        {"recent unsorted by id", "", "Remote ID", PeerTabIndex::recent, false, {"abc", "9", "b2", "a1", "x7"}},
        {"recent unsorted by status", "", "Status", PeerTabIndex::recent, false, {"abc", "9", "b2", "a1", "x7"}},
        // " ABC " is "abc": the id, the user "abcuser"; the note only on the ab and group tabs.
        {"search trimmed and lower-cased", " ABC ", "Remote ID", PeerTabIndex::fav, true, {"abc", "x7"}},
        {"search in host", "BRAV", "Remote ID", PeerTabIndex::fav, true, {"a1"}},
        {"search in alias", "zed", "Remote ID", PeerTabIndex::lan, true, {"9"}},
        {"search in user", "ANNA", "Remote ID", PeerTabIndex::lan, true, {"b2"}},
        {"note on ab", "office", "Remote ID", PeerTabIndex::ab, true, {"abc"}},
        {"note on group", "office", "Remote ID", PeerTabIndex::group, true, {"abc"}},
        {"no note on fav", "office", "Remote ID", PeerTabIndex::fav, true, {}},
        {"invalid key sorts by id", "", "Colour", PeerTabIndex::fav, true, {"9", "a1", "abc", "b2", "x7"}},
    };
    for (const auto& c : cases) {
        // The cases share one list and pass no filter; the filter has its own check below.
        const auto got = matchPeers(c.search, c.sort, list, c.tab, c.sorted);
        EXPECT_EQ(ids(got.peers), c.want) << c.name;
        // "Colour" is the one key in the table that is not a known sort key.
        EXPECT_EQ(got.invalidSort, c.sort == "Colour") << c.name;
    }
    // The result holds copies of the pointers, so sorting it must leave the source order alone.
    EXPECT_EQ(ids(list), (std::vector<std::string>{"abc", "9", "b2", "a1", "x7"})) << "the model's list stays";
    // Only "9" and "a1" are online, and "Zed" sorts before "a1" because upper case comes first in
    // code units.
    const auto filtered =
        matchPeers("", "Remote ID", list, PeerTabIndex::ab, true, [](const Peer& p) { return p.online; });
    EXPECT_EQ(ids(filtered.peers), (std::vector<std::string>{"9", "a1"})) << "the view's filter";
}

TEST(MatchPeers, TheStoredSortKeyIsReadOnceAndTheSearchIsShared)
{
    testing::InstanceFixture f;
    // The option has to be stored before the first peerSort call, which reads it and keeps the
    // value.
    f.core.setOption("local_ui", "peer-sorting", "Username");
    f.init();
    EXPECT_EQ(peerSort(*f.instance).get(), "Username");
    f.core.setOption("local_ui", "peer-sorting", "Status");
    EXPECT_EQ(peerSort(*f.instance).get(), "Username") << "read at first use only";
    // The first call makes the field from the still empty text; setText then emits textChanged,
    // which carries "ann" into the shared text.
    peerSearchTextController(*f.instance).setText("ann");
    EXPECT_EQ(peerSearchText(*f.instance).get(), "ann");
    // Comparing addresses shows that both calls return one and the same field.
    EXPECT_EQ(&peerSearchTextController(*f.instance), &peerSearchTextController(*f.instance));
}

} // namespace
} // namespace ui

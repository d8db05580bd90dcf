/*
 * Gives tests a group panel and readers for what it shows. A test fills the lists through model()
 * or servePeers(), calls show() to build the panel, and calls update() after later changes so that
 * the rows follow. labels(), row() and shownPeerIds() then read the panel back; they dereference
 * it, so show() has to come first.
 */
#pragma once

// The group panel in the main window over lists set on the window-wide root's group model, a
// user signed in as "ann" (PeersViewFixture for the peer loads).

#include <my_group_panel.h>
#include <my_group_peer_view.h>
#include <testing/peers_view_fixture.h>
#include <user_model.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui::testing {

class GroupPanelFixture : public PeersViewFixture
{
protected:
    GroupPanelFixture() { root->userModel.userName.set("ann"); }
    // The panel was built on the base's instance and window, so it has to be gone before the base
    // tears those down.
    ~GroupPanelFixture() override { panel.reset(); }

    GroupModel& model() { return root->groupModel; }
    MyGroup& show(int width = 800, int height = 400)
    {
        // A second call builds the new panel before the old one is destroyed; references returned
        // earlier then dangle.
        panel = std::make_unique<MyGroup>(instance(), QMargins(12, 0, 3, 0), window());
        panel->setGeometry(0, 0, width, height);
        panel->show();
        settle();
        return *panel;
    }
    void update()
    {
        settle();
        if (panel) {
            panel->rebuildNow();
        }
        settle();
    }
    static UserPayload user(std::string name, std::string displayName = "")
    {
        UserPayload u;
        u.name = std::move(name);
        u.displayName = std::move(displayName);
        return u;
    }
    static std::shared_ptr<Peer> groupPeer(const std::string& id, const std::string& login, const std::string& group)
    {
        auto p = makePeer(id, "", "Linux");
        p->loginName = login;
        p->deviceGroupName = group;
        return p;
    }
    // The peers as the group tab's list and the model's.
    void servePeers(const PeerList& peers)
    {
        model().peers.set(peers);
        load(model().peersModel, peers);
        settle();
    }
    std::vector<std::string> labels() const
    {
        std::vector<std::string> out;
        for (auto* row : panel->rows()) {
            out.push_back(row->look().label.toStdString());
        }
        return out;
    }
    // The first match in the panel's order, or null when no row has that label.
    GroupListRow* row(const std::string& label) const
    {
        for (auto* r : panel->rows()) {
            if (r->look().label.toStdString() == label) {
                return r;
            }
        }
        return nullptr;
    }
    std::vector<std::string> shownPeerIds() const
    {
        std::vector<std::string> ids;
        const auto& shown = panel->peersView()->shown();
        for (int i = 0; i < shown.rowCount(); ++i) {
            ids.push_back(shown.index(i).data(kPeerRole).value<std::shared_ptr<Peer>>()->id);
        }
        return ids;
    }
    // isVisibleTo() looks at hidden flags only up to the panel, so the answer does not depend on
    // the window being on screen. A null part, or no panel yet, reads as not shown.
    bool shown(QWidget* part) const { return part && panel && part->isVisibleTo(panel.get()); }

    std::unique_ptr<MyGroup> panel;
};

} // namespace ui::testing

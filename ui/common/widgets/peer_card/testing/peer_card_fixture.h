/*
 * Gives card tests a current address book, sample peers and a real list view that paints them.
 * useBook() puts a book straight into the root's AbModel, and cards() puts a view, its model and
 * its delegate on the window. Both act on the shared instance, so a second call replaces what the
 * first one set up. A view reference returned earlier is dead after the next cards() call.
 */
#pragma once

// The main window's instance with its window-wide root (DialogFixture), the address books the
// cards read set up directly, and a list view painting cards of one tab.

#include <ab_model.h>
#include <dialog_fixture.h>
#include <peer_card.h>
#include <peer_card_delegate.h>

#include <QListView>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

enum class Book
{
    personal,
    sharedRead,
    sharedReadWrite,
    sharedFull,
    legacy,
    placeholder,
};

class PeerCardFixture : public DialogFixture
{
protected:
    // The current book of the given kind, with `tags` as its tags; the placeholder is current
    // when no book is named.
    std::shared_ptr<BaseAb> useBook(Book kind, std::vector<std::string> tags = {}, std::string defaultPassword = "")
    {
        AbModel& model = root->abModel;
        std::shared_ptr<BaseAb> book;
        std::string name;
        // Besides building the book, this sets the outer `name`, which currentName receives at the
        // end; a shared book made without it would not be found by name. The password goes into
        // the profile's info only when one is given, and the other kinds of book ignore it.
        const auto shared = [&](int rule) {
            name = "Team";
            AbJson info = AbJson::object();
            if (!defaultPassword.empty()) {
                info["password"] = defaultPassword;
            }
            return std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                        AbProfile{"guid-team", name, "bob", info, rule}, false);
        };
        switch (kind) {
        case Book::personal:
            name = kPersonalAddressBookName;
            book = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                        AbProfile{"guid-personal", name, {}, {}, ShareRule::fullControl}, true);
            break;
        case Book::sharedRead:
            book = shared(ShareRule::read);
            break;
        case Book::sharedReadWrite:
            book = shared(ShareRule::readWrite);
            break;
        case Book::sharedFull:
            book = shared(ShareRule::fullControl);
            break;
        case Book::legacy:
            name = kLegacyAddressBookName;
            book = std::make_shared<LegacyAb>(instance(), std::weak_ptr<AbModel*>());
            break;
        case Book::placeholder:
            // Returns before the common tail, so `tags` is ignored here and the model is left with
            // no books of its own.
            model.addressbooks.set({});
            model.currentName.set("");
            return model.currentBook();
        }
        book->tags.set(std::move(tags));
        model.addressbooks.set({book});
        model.currentName.set(name);
        return book;
    }

    static std::shared_ptr<Peer> makePeer(const std::string& id, const std::string& alias = "",
                                          const std::string& platform = "Windows")
    {
        auto p = std::make_shared<Peer>();
        p->id = id;
        p->alias = alias;
        p->platform = platform;
        // The same user and host for each peer, so that cards differ only by id, alias and
        // platform.
        p->username = "anna";
        p->hostname = "ANNA-PC";
        return p;
    }

    // A list view of `tab`'s cards in the layout given, `width` wide.
    QListView& cards(PeerTabIndex tab, PeerUiType type, PeerList peers, int width = 480, int height = 320)
    {
        peerCardUiType(instance()).set(type);
        // The old view is destroyed by this assignment, before its model is replaced below.
        view = std::make_unique<QListView>(window());
        listModel = std::make_unique<PeerCardListModel>();
        listModel->setPeers(std::move(peers));
        view->setModel(listModel.get());
        delegate = new PeerCardDelegate(instance(), tab, *view);
        view->setItemDelegate(delegate);
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(0, 0, width, height);
        view->show();
        settle();
        return *view;
    }

    // Also a child of window(). Deleting a child takes it off its parent's list, so there is no
    // second delete as long as the view goes before the window.
    std::unique_ptr<QListView> view;
    std::unique_ptr<PeerCardListModel> listModel;
    PeerCardDelegate* delegate = nullptr;
};

} // namespace ui::testing

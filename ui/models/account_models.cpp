/*
 * Looks up address books and their peers in memory and edits them. `find` resolves a book by name
 * for the current book, the notes, the passwords and the added peers; a name without a book ends
 * in the placeholder, an empty text, false or an error text, depending on the caller. Note and
 * password edits are applied only while `serverAnswer` is true, whereas adding peers does not
 * consult it.
 */
#include "account_models.h"

#include <translate_options.h>

#include <algorithm>

namespace ui {

const Peer* AddressBook::findPeer(const std::string& id) const
{
    auto it = std::find_if(peers.begin(), peers.end(), [&id](const Peer& p) { return p.id == id; });
    // The pointer leads into `peers` itself, so it must not be kept across a change of that
    // container.
    return it == peers.end() ? nullptr : &*it;
}

AddressBook& AbModel::current()
{
    auto book = find(currentName.get());
    // The reference outlives the local pointer because `addressbooks` still holds the book.
    return book ? *book : m_placeholder;
}

std::shared_ptr<AddressBook> AbModel::find(const std::string& name) const
{
    for (const auto& book : addressbooks.get()) {
        if (book->name == name) {
            return book;
        }
    }
    return nullptr;
}

std::vector<std::string> AbModel::addressBooksCanWrite() const
{
    std::vector<std::string> names;
    for (const auto& book : addressbooks.get()) {
        if (book->canWrite) {
            names.push_back(book->name);
        }
    }
    return names;
}

std::string AbModel::translatedName(UiInstance& instance, const std::string& name)
{
    if (name == kPersonalAddressBookName || name == kLegacyAddressBookName) {
        return translate(instance, name);
    }
    return name;
}

Task<std::optional<std::string>> AbModel::addPeersTo(std::vector<nlohmann::ordered_json> peers, std::string name)
{
    auto book = find(name);
    if (!book) {
        co_return "no such addressbook: " + name;
    }
    for (const auto& json : peers) {
        addedPeers.push_back(json);
        Peer peer;
        peer.id = json.value("id", "");
        peer.username = json.value("username", "");
        peer.hostname = json.value("hostname", "");
        peer.platform = json.value("platform", "");
        peer.alias = json.value("alias", "");
        peer.note = json.value("note", "");
        // Tags the book does not know are dropped: with only "work" known, a peer tagged "work"
        // and "home" keeps "work".
        for (const auto& tag : json.value("tags", std::vector<std::string>{})) {
            const auto& known = book->tags.get();
            if (std::find(known.begin(), known.end(), tag) != known.end()) {
                peer.tags.push_back(tag);
            }
        }
        book->peers.push_back(std::move(peer));
    }
    co_return std::nullopt;
}

std::string AbModel::getPeerNote(const std::string& id) const
{
    auto book = find(currentName.get());
    const Peer* peer = book ? book->findPeer(id) : nullptr;
    return peer ? peer->note : std::string();
}

Task<bool> AbModel::changeNote(std::string id, std::string note)
{
    auto book = find(currentName.get());
    if (book && serverAnswer) {
        for (auto& peer : book->peers) {
            if (peer.id == id) {
                peer.note = note;
            }
        }
    }
    // True means the book exists and the answer was positive, even if no peer had the id.
    co_return book&& serverAnswer;
}

Task<bool> AbModel::changeSharedPassword(std::string abName, std::string id, std::string password)
{
    auto book = find(abName);
    if (!book) {
        co_return false;
    }
    if (serverAnswer) {
        for (auto& peer : book->peers) {
            if (peer.id == id) {
                peer.password = password;
            }
        }
    }
    co_return serverAnswer;
}

} // namespace ui

#pragma once

// The address-book and group models of a session root (the account model is user_model.h).
// Their caches and requests come with the address-book work; start-up awaits the cache loads.
// Until then the address books live in memory, the server's answers are fields a test sets, and
// the pulls and resets the account model asks for are recorded.

#include "peer.h"
#include "user_model.h"

#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>
#include <rx.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What a pull of the address books fetches again: the list and the current book, or the
// current book; none pulls only what was never pulled.
enum class ForcePullAb
{
    listAndCurrent,
    current,
};

inline constexpr char kPersonalAddressBookName[] = "My address book";
inline constexpr char kLegacyAddressBookName[] = "Legacy address book";

class AddressBook
{
public:
    explicit AddressBook(std::string name, bool canWrite = true)
        : name(std::move(name))
        , canWrite(canWrite)
    {}

    // The personal book, or the one book of the older server form.
    bool isPersonal() const { return name == kPersonalAddressBookName || name == kLegacyAddressBookName; }
    const Peer* findPeer(const std::string& id) const;

    const std::string name;
    bool canWrite;
    RxList<std::string> tags;
    std::vector<Peer> peers;
};

class AbModel
{
public:
    Task<void> loadCache()
    {
        ++loadCacheCount;
        co_return;
    }
    Task<void> pullAb(std::optional<ForcePullAb> force = std::nullopt, bool quiet = false)
    {
        pullAbCalls.push_back({force, quiet});
        co_return;
    }
    Task<void> reset()
    {
        ++resetCount;
        co_return;
    }

    // The book of the current name, or an empty placeholder when there is none.
    AddressBook& current();
    std::shared_ptr<AddressBook> find(const std::string& name) const;
    // The names of the books the user may write, in the books' order.
    std::vector<std::string> addressBooksCanWrite() const;
    // The personal and legacy books by their translated names; any other name as it is.
    static std::string translatedName(UiInstance& instance, const std::string& name);

    // None on success, else the error text. Tags the book does not have are dropped.
    Task<std::optional<std::string>> addPeersTo(std::vector<nlohmann::ordered_json> peers, std::string name);
    // The note of the peer in the current book, empty when it is not there.
    std::string getPeerNote(const std::string& id) const;
    Task<bool> changeNote(std::string id, std::string note);
    // An empty password removes it; false when there is no such book.
    Task<bool> changeSharedPassword(std::string abName, std::string id, std::string password);

    // The books in the server's order, and the name of the one shown.
    Rx<std::vector<std::shared_ptr<AddressBook>>> addressbooks;
    Rx<std::string> currentName;
    int loadCacheCount = 0;
    std::vector<std::pair<std::optional<ForcePullAb>, bool>> pullAbCalls;
    int resetCount = 0;
    // What the server answers a note or password change, and the peers added, as sent.
    bool serverAnswer = true;
    std::vector<nlohmann::ordered_json> addedPeers;

private:
    AddressBook m_placeholder{""};
};

class GroupModel
{
public:
    Task<void> loadCache()
    {
        ++loadCacheCount;
        co_return;
    }
    Task<void> pull(bool force = true, bool quiet = false)
    {
        pullCalls.push_back({force, quiet});
        co_return;
    }
    Task<void> reset()
    {
        ++resetCount;
        co_return;
    }
    int loadCacheCount = 0;
    std::vector<std::pair<bool, bool>> pullCalls;
    int resetCount = 0;
};

} // namespace ui

#pragma once

// The account, address-book and group models of a session root. Their caches and requests come
// with the account work; start-up awaits the cache loads and starts the user refresh. Until then
// the address books live in memory and the server's answers are fields a test sets.

#include "peer.h"

#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>
#include <rx.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class UserModel
{
public:
    // Repeats the account request; here it records the call only.
    Task<void> refreshCurrentUser()
    {
        ++refreshCount;
        co_return;
    }

    // Signs out of `apiServer`; here it records the server and resets the user.
    Task<void> logOut(std::string apiServer)
    {
        logOutServers.push_back(std::move(apiServer));
        userName.set({});
        co_return;
    }

    bool isLogin() const { return !userName.get().empty(); }

    Rx<std::string> userName;
    // The last account request's failure text, and whether the server answered it with an error.
    Rx<std::string> networkError;
    Rx<bool> isErrorFromServer{false};
    int refreshCount = 0;
    std::vector<std::string> logOutServers;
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
    int loadCacheCount = 0;
};

} // namespace ui

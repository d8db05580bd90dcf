#pragma once

// The users the signed-in account granted permanent access, with adding and removing grants.
// One per UI instance, made on first use; emptied by the account model's reset.

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ui {

struct TrustedUser
{
    std::string granteeUserId;

    bool operator==(const TrustedUser&) const = default;
    // "grantee_user_id" in its text form (a number as its decimal text); absent or null "".
    static TrustedUser fromJson(const nlohmann::ordered_json& json);
};

class TrustedUsersModel
{
public:
    explicit TrustedUsersModel(UiInstance& instance)
        : m_instance(instance)
    {}

    static TrustedUsersModel& instance(UiInstance& instance);

    // GET "/api/permanent-access"; a failure or another status than 200 leaves the list.
    Task<void> pull();
    // None on success (then pulled), else the text to show.
    Task<std::optional<std::string>> add(std::string granteeUserId);
    // Gone from the list at once; the pull after the request shows the server's state again.
    Task<void> remove(TrustedUser user);
    void clear() { trustedUsers.clear(); }

    // The list's objects with a grantee id, in order.
    static std::vector<TrustedUser> parse(const nlohmann::ordered_json& list);
    // The error of an add answer: the body's "error" when there is one, else none for 200 and
    // "HTTP " + status otherwise.
    static std::optional<std::string> errorOf(std::int64_t status, const std::string& body);
    // Every byte but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX in upper-case hex.
    static std::string encodeComponent(const std::string& text);

    RxList<TrustedUser> trustedUsers;

private:
    UiInstance& m_instance;
};

} // namespace ui

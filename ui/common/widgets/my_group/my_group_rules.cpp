/*
 * Decides, without widgets, which device groups and users the left list shows, how users are
 * labelled, and which peers pass. Both parts lower-case the search once and match names by
 * containment. The list keeps pointers into the caller's vectors, while the filter copies the
 * names it needs and can outlive them.
 */
#include "my_group_rules.h"

#include <unordered_map>

namespace ui {

namespace {

// The search must be lower-cased already; only the text is lowered here.
bool containsLower(const std::string& text, const QString& search)
{
    return QString::fromStdString(text).toLower().contains(search);
}

} // namespace

GroupLeftList buildGroupLeftList(const std::vector<DeviceGroupPayload>& deviceGroups,
                                 const std::vector<UserPayload>& users, const std::string& search,
                                 const std::string& me)
{
    const QString needle = QString::fromStdString(search).toLower();
    GroupLeftList list;
    for (const auto& group : deviceGroups) {
        if (needle.isEmpty() || containsLower(group.name, needle)) {
            list.deviceGroups.push_back(&group);
        }
    }
    // Two passes, since a label's suffix depends on a count over the shown users; those the search
    // hides do not count.
    std::vector<const UserPayload*> shown;
    std::unordered_map<std::string, int> labelCounts;
    for (const auto& user : users) {
        if (needle.isEmpty() || containsLower(user.name, needle) || containsLower(user.displayNameOrName(), needle)) {
            shown.push_back(&user);
            ++labelCounts[user.displayNameOrName()];
        }
    }
    list.users.reserve(shown.size());
    for (const UserPayload* user : shown) {
        const std::string& plain = user->displayNameOrName();
        QString label = QString::fromStdString(plain);
        const bool hasDisplayName = !QString::fromStdString(user->displayName).trimmed().isEmpty();
        if (labelCounts[plain] > 1 && hasDisplayName) {
            label = QString::fromStdString(user->displayName + " (@" + user->name + ")");
        }
        // A character outside the basic plane takes two QChars, and cutting after the first would
        // leave half of it.
        const QString letter =
            label.isEmpty() ? QString() : label.left(label.front().isHighSurrogate() ? 2 : 1).toUpper();
        list.users.push_back(GroupUserRow{user, label, letter, !me.empty() && user->name == me});
    }
    return list;
}

GroupPeerFilter::GroupPeerFilter(const std::vector<DeviceGroupPayload>& deviceGroups,
                                 const std::vector<UserPayload>& users, const std::string& search,
                                 const std::string& selected, bool selectedIsDeviceGroup)
    : m_searching(!search.empty())
    , m_selected(selected)
    , m_selectedIsDeviceGroup(selectedIsDeviceGroup)
{
    if (!m_searching) {
        return;
    }
    const QString needle = QString::fromStdString(search).toLower();
    for (const auto& user : users) {
        if (containsLower(user.name, needle) || containsLower(user.displayNameOrName(), needle)) {
            // Stored by name, because peers carry login names: "nik" finds "Annika" and stores
            // "ann".
            m_matchingUsers.insert(user.name);
        }
    }
    for (const auto& group : deviceGroups) {
        if (containsLower(group.name, needle)) {
            m_matchingGroups.insert(group.name);
        }
    }
}

// Search and selection must both pass. With search "lab" and user "ann" selected, a peer of "bob"
// in "Lab" passes the search by its group, then fails because "bob" is not "ann".
bool GroupPeerFilter::pass(const Peer& peer) const
{
    if (m_searching && !m_matchingUsers.contains(peer.loginName) && !m_matchingGroups.contains(peer.deviceGroupName)) {
        return false;
    }
    if (!m_selected.empty()) {
        return m_selected == (m_selectedIsDeviceGroup ? peer.deviceGroupName : peer.loginName);
    }
    return true;
}

} // namespace ui

#pragma once

// The rules of the group tab, apart from its widgets: the left list of device groups and users
// for a search, with the labels that tell equal display names apart, and the filter of the
// accessible peers by the search and the selection. Names and display names are any text.

#include <group_model.h>
#include <peer.h>
#include <user_records.h>

#include <QChar>
#include <QString>

#include <string>
#include <unordered_set>
#include <vector>

namespace ui {

// One user row of the left list.
struct GroupUserRow
{
    const UserPayload* user;
    // The display name (or the name), with " (@name)" when another shown user has the same one.
    QString label;
    // The label's first character in upper case; empty for an empty label.
    QString letter;
    bool me;
};

struct GroupLeftList
{
    std::vector<const DeviceGroupPayload*> deviceGroups;
    std::vector<GroupUserRow> users;
};

// The shown device groups (name contains the lower-cased search) then the shown users (name or
// display-name-or-name contains it), in model order; all of them for an empty search. `me` is
// the signed-in user's name. The pointers point into the given vectors.
GroupLeftList buildGroupLeftList(const std::vector<DeviceGroupPayload>& deviceGroups,
                                 const std::vector<UserPayload>& users, const std::string& search,
                                 const std::string& me);

// Whether a peer's card shows on the group tab. Built once per search and selection: the users
// and device groups that match the search are found once, so a peer costs two look-ups by name.
class GroupPeerFilter
{
public:
    GroupPeerFilter(const std::vector<DeviceGroupPayload>& deviceGroups, const std::vector<UserPayload>& users,
                    const std::string& search, const std::string& selected, bool selectedIsDeviceGroup);

    bool pass(const Peer& peer) const;

private:
    bool m_searching;
    // Users whose name or display name contains the search, and accessible device groups whose
    // name does.
    std::unordered_set<std::string> m_matchingUsers;
    std::unordered_set<std::string> m_matchingGroups;
    std::string m_selected;
    bool m_selectedIsDeviceGroup;
};

} // namespace ui

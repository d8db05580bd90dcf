#pragma once

// Which connection the connection-manager window shows as its one card: none as soon as any
// connection is not a remote-desktop one (the window then shows tabs), else the waiting one the
// operator must answer, else the newest controller, else the newest live or the last ended one.

#include <client.h>

#include <string_view>
#include <vector>

namespace ui::cm {

// An index into `clients`, or -1 for no card.
int cmCardIndex(const std::vector<Client>& clients, std::string_view approveMode);
// A client that waits for a click: neither authorised nor ended, outside "password" mode.
bool waitsForClick(const Client& client, std::string_view approveMode);

} // namespace ui::cm

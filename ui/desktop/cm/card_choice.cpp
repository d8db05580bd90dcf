/*
 * Picks the one card by list position: the first client waiting for a click wins, otherwise a
 * backward scan prefers an authorised live client.
 */
#include "card_choice.h"

namespace ui::cm {

bool waitsForClick(const Client& client, std::string_view approveMode)
{
    return !client.authorized && !client.disconnected && approveMode != "password";
}

int cmCardIndex(const std::vector<Client>& clients, std::string_view approveMode)
{
    if (clients.empty()) {
        return -1;
    }
    for (const auto& client : clients) {
        if (client.type() != ClientType::remote) {
            return -1;
        }
    }
    const int count = int(clients.size());
    for (int i = 0; i < count; ++i) {
        if (waitsForClick(clients[i], approveMode)) {
            return i;
        }
    }
    int lastLive = -1;
    // With client 0 authorised, 1 ended and 2 live but unauthorised, in password mode, the scan
    // notes 2, skips 1 and returns 0.
    for (int i = count - 1; i >= 0; --i) {
        if (clients[i].disconnected) {
            continue;
        }
        if (clients[i].authorized) {
            return i;
        }
        if (lastLive < 0) {
            lastLive = i;
        }
    }
    return lastLive >= 0 ? lastLive : count - 1;
}

} // namespace ui::cm

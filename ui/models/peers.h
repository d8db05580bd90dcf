#pragma once

// An observable peer list that reloads on a named global event of the core and keeps each peer's
// online flag from the online answers ("callback_query_onlines"). Both handlers are registered
// under the list's name without replacing: in a window only the first list of a name gets them.

#include "peer.h"

#include <rx.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Peers : public RxBase
{
public:
    enum class UpdateEvent
    {
        load,
        online,
    };
    // The lists another model owns give theirs; none gives an empty list.
    using GetInitPeers = std::function<std::optional<PeerList>()>;

    Peers(UiInstance& instance, std::string name, std::string loadEvent, GetInitPeers getInitPeers = {});
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;

    // The load event: "peers" (a JSON text of a list) unless the owner gives the list, "ids".
    void updatePeers(const nlohmann::ordered_json& event);
    // "onlines" and "offlines", ids joined by ","; notifies only when a flag changed.
    void updateOnlineState(const nlohmann::ordered_json& event);
    // The "peers" text: "" gives none; a text that is no list of peers gives none, logged.
    static PeerList decodePeers(const std::string& text);

    const std::string name;
    const std::string loadEvent;
    // changed() after every reload and every online update that changed a flag; an online update
    // also re-reads the rows (itemsChanged), since the records change in place.
    RxList<std::shared_ptr<Peer>> peers;
    std::vector<std::string> ids;
    UpdateEvent event = UpdateEvent::load;

private:
    GetInitPeers m_getInitPeers;
    // The handlers stay registered for the window's life and hold the list weakly: a list gone
    // leaves them nothing to do.
    std::shared_ptr<Peers*> m_self;
};

// "UpdateEvent.load", "UpdateEvent.online".
std::string toString(Peers::UpdateEvent event);

} // namespace ui

#pragma once

// The signed-in account's other devices, as peers, for the home page. One per UI instance, made
// on first use; pulled when the sign-in state changes and by the home page's periodic task,
// emptied by the account model's reset. Pulls are not serialised: the last to end sets the list.

#include "peer.h"

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class DevicesModel
{
public:
    explicit DevicesModel(UiInstance& instance)
        : m_instance(instance)
    {}

    static DevicesModel& instance(UiInstance& instance);

    // GET "/api/devices"; a failure or another status than 200 leaves the list as it is.
    Task<void> pull();
    void clear() { devices.clear(); }
    // The objects of the list as peers: this machine (its uuid) and those without an id left out;
    // `aliasOf` gives the local alias of an id.
    static PeerList parse(const nlohmann::ordered_json& list, const std::string& uuid,
                          const std::function<std::string(const std::string&)>& aliasOf);
    // "Mac OS", "Windows", "Linux", "Android" for the whole "os" text in any case; else "".
    static std::string platformOf(const std::string& os);

    RxList<std::shared_ptr<Peer>> devices;

private:
    UiInstance& m_instance;
};

} // namespace ui

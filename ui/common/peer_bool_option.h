#pragma once

// The per-peer "zoom-cursor" flag, an observable bool in the instance's registry.

#include <registry.h>
#include <rx.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class PeerBoolOption
{
public:
    static constexpr const char* kOption = "zoom-cursor";

    static std::string tag(const std::string& peerId) { return std::string("peer_{") + kOption + "}_" + peerId; }

    // Registers the flag, or resets a registered one to `initial()`.
    static void init(Registry& registry, const std::string& peerId, const std::function<bool()>& initial)
    {
        if (auto flag = registry.find<Rx<bool>>(tag(peerId))) {
            flag->set(initial());
            return;
        }
        registry.put(tag(peerId), std::make_shared<Rx<bool>>(initial()));
    }
    // Empty before init for the peer.
    static std::shared_ptr<Rx<bool>> find(Registry& registry, const std::string& peerId)
    {
        return registry.find<Rx<bool>>(tag(peerId));
    }
    static void remove(Registry& registry, const std::string& peerId) { registry.remove<Rx<bool>>(tag(peerId)); }
};

} // namespace ui

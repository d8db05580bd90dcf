#pragma once

// Pointer routing: once a recognizer tracks a pointer, that pointer's later events go to the
// recognizer's handler, with local positions mapped through the transform given at routing time.

#include "pointer_event.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace ui::gestures {

class PointerRouter
{
public:
    using Handler = std::function<void(const PointerEvent&)>;

    // One route per owner and pointer; routing again replaces the handler and transform.
    void addRoute(int pointer, const void* owner, Handler handler, const PointerTransform& transform);
    void removeRoute(int pointer, const void* owner);
    // Takes every route of a owner that goes away.
    void removeOwner(const void* owner);
    bool hasRoute(int pointer, const void* owner) const;
    // Calls the routes present when the event arrives, skipping any removed on the way.
    void route(const PointerEvent& event);

private:
    struct Route
    {
        const void* owner;
        std::uint64_t id;
        Handler handler;
        PointerTransform transform;
    };
    bool isLive(int pointer, std::uint64_t id) const;

    std::map<int, std::vector<Route>> m_routes;
    std::uint64_t m_nextId = 0;
};

} // namespace ui::gestures

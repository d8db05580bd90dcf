/*
 * Keeps a list of routes for each pointer and delivers an event by walking a copy of that list,
 * handing each handler its own copy of the event mapped into the owner's coordinates. Ids from one
 * shared counter tell a route from a later one of the same owner. A pointer whose last route goes
 * is dropped from the map, so the map holds no empty lists.
 */
#include "pointer_router.h"

#include <algorithm>

namespace ui::gestures {

void PointerRouter::addRoute(int pointer, const void* owner, Handler handler, const PointerTransform& transform)
{
    // Routing again moves the owner to the back of the list under a fresh id.
    removeRoute(pointer, owner);
    m_routes[pointer].push_back(Route{owner, m_nextId++, std::move(handler), transform});
}

void PointerRouter::removeRoute(int pointer, const void* owner)
{
    auto it = m_routes.find(pointer);
    if (it == m_routes.end()) {
        return;
    }
    std::erase_if(it->second, [owner](const Route& route) { return route.owner == owner; });
    if (it->second.empty()) {
        m_routes.erase(it);
    }
}

void PointerRouter::removeOwner(const void* owner)
{
    for (auto it = m_routes.begin(); it != m_routes.end();) {
        std::erase_if(it->second, [owner](const Route& route) { return route.owner == owner; });
        it = it->second.empty() ? m_routes.erase(it) : std::next(it);
    }
}

bool PointerRouter::hasRoute(int pointer, const void* owner) const
{
    auto it = m_routes.find(pointer);
    return it != m_routes.end() &&
           std::any_of(it->second.begin(), it->second.end(), [owner](const Route& r) { return r.owner == owner; });
}

bool PointerRouter::isLive(int pointer, std::uint64_t id) const
{
    auto it = m_routes.find(pointer);
    return it != m_routes.end() &&
           std::any_of(it->second.begin(), it->second.end(), [id](const Route& r) { return r.id == id; });
}

void PointerRouter::route(const PointerEvent& event)
{
    auto it = m_routes.find(event.pointer);
    if (it == m_routes.end()) {
        return;
    }
    // A handler may add or remove routes of this pointer while the event is delivered.
    const auto routes = it->second;
    for (const auto& route : routes) {
        // The id is compared, not the owner: a route replaced during this delivery keeps its owner
        // but gets a new id, so the copied old handler is skipped and the new one waits for the
        // next event.
        if (!isLive(event.pointer, route.id)) {
            continue;
        }
        PointerEvent local = event;
        local.localPosition = route.transform.map(event.position);
        local.transform = route.transform;
        route.handler(local);
    }
}

} // namespace ui::gestures

/*
 * Keeps named callbacks in the order they were added and offers a back request to them from the
 * end of the list until one returns true. Each UI instance has its own list in its registry.
 */
#include "back_navigation.h"

#include <algorithm>

namespace ui {

void BackInterceptors::add(const std::string& name, Interceptor interceptor)
{
    // Keeps names unique and moves a re-added name to the newest place.
    remove(name);
    m_interceptors.emplace_back(name, std::move(interceptor));
}

void BackInterceptors::remove(const std::string& name)
{
    std::erase_if(m_interceptors, [&name](const auto& entry) { return entry.first == name; });
}

bool BackInterceptors::contains(const std::string& name) const
{
    return std::any_of(m_interceptors.begin(), m_interceptors.end(),
                       [&name](const auto& entry) { return entry.first == name; });
}

bool BackInterceptors::handleBack()
{
    // A copy: an interceptor may close its dialog, which removes interceptors.
    const auto interceptors = m_interceptors;
    for (auto it = interceptors.rbegin(); it != interceptors.rend(); ++it) {
        // An empty callback is skipped. Because the walk uses the copy, an interceptor removed
        // meanwhile is still asked.
        if (it->second && it->second()) {
            return true;
        }
    }
    return false;
}

BackInterceptors& backInterceptors(UiInstance& instance)
{
    return instance.registry().permanent<BackInterceptors>();
}

} // namespace ui

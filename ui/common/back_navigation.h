#pragma once

// Back navigation of a window: named interceptors that may swallow a back request, newest
// first. Nothing on the Linux desktop sends "back"; the mobile bar and tests call handleBack.

#include <ui_instance.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class BackInterceptors
{
public:
    // True when the request is swallowed (no later interceptor and no page sees it).
    using Interceptor = std::function<bool()>;

    // An interceptor of the same name is replaced and the new one becomes the newest.
    void add(const std::string& name, Interceptor interceptor);
    void remove(const std::string& name);
    bool contains(const std::string& name) const;
    std::size_t size() const { return m_interceptors.size(); }
    // Asks the interceptors newest first; true when one swallowed the request.
    bool handleBack();

private:
    std::vector<std::pair<std::string, Interceptor>> m_interceptors;
};

BackInterceptors& backInterceptors(UiInstance& instance);

} // namespace ui

#pragma once

// The HTTP getter the audit query and the avatars take (helpers::HttpGetter): each get is one
// ui::http::get of the instance, so it takes the route HttpService chooses for it. One per
// instance, registered by the App's start-up.

#include <audit_guid.h>
#include <ui_instance.h>

#include <memory>

namespace ui {

class ServiceHttpGetter final : public helpers::HttpGetter
{
public:
    explicit ServiceHttpGetter(UiInstance& instance)
        : m_instance(instance)
    {}

    // An empty header map sends none; a transport failure settles as an "HTTP" error.
    bridge::Pending<helpers::HttpGetAnswer> get(std::string url, std::map<std::string, std::string> headers) override;

private:
    UiInstance& m_instance;
};

// Registers the instance's getter (permanent); the one already there stays.
void installHttpGetter(UiInstance& instance);

} // namespace ui

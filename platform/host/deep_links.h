#pragma once

// Application links from outside: the link the application was opened with, and the links handed
// to the running application later.

#include "window_listeners.h"

#include <functional>
#include <optional>
#include <string>

namespace host {

class DeepLinks
{
public:
    using OnLink = std::function<void(std::optional<std::string> link)>;
    using OnError = std::function<void(const std::string& error)>;

    virtual ~DeepLinks() = default;
    virtual std::optional<std::string> initialLink() = 0;
    // Every later link reaches `onLink` until the handle is dropped.
    virtual ListenerHandle subscribe(OnLink onLink, OnError onError) = 0;
};

} // namespace host

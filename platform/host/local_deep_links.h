#pragma once

// Links on Linux: the running host listens on a local socket named for the user; `varno
// --open-link URL` hands its link there and ends, or, with no host running, starts the App with
// the link as its initial link.

#include "deep_links.h"

#include <QLocalServer>

#include <map>
#include <memory>

namespace host {

class LocalDeepLinks final : public DeepLinks
{
public:
    LocalDeepLinks();
    ~LocalDeepLinks() override;

    // "varno-links-<uid>".
    static QString serverName();
    // Hands the link to a running host; false when none listens.
    static bool handOver(const std::string& link);

    void setInitialLink(std::optional<std::string> link) { m_initial = std::move(link); }
    // Starts listening (the first `subscribe` does); false when the name cannot be taken.
    bool listen();

    std::optional<std::string> initialLink() override { return m_initial; }
    ListenerHandle subscribe(OnLink onLink, OnError onError) override;

private:
    void deliver(const std::optional<std::string>& link);

    std::optional<std::string> m_initial;
    QLocalServer m_server;
    std::shared_ptr<std::map<int, std::pair<OnLink, OnError>>> m_subscribers =
        std::make_shared<std::map<int, std::pair<OnLink, OnError>>>();
    int m_next = 0;
};

} // namespace host

#pragma once

// The autocomplete's loader of every known peer, as the connection page uses it. Until the peer
// list views land it loads nothing: it records its calls and reports itself loaded.

#include <peer.h>
#include <task.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {

class AllPeersLoader
{
public:
    // `onLoaded` runs when the peers arrive.
    void init(std::function<void()> onLoaded)
    {
        calls.push_back("init");
        m_onLoaded = std::move(onLoaded);
    }
    // Loads once; later calls do nothing.
    Task<void> getAllPeers()
    {
        calls.push_back("getAllPeers");
        if (isPeersLoading || isPeersLoaded) {
            co_return;
        }
        isPeersLoading = true;
        isPeersLoaded = true;
        isPeersLoading = false;
        if (m_onLoaded) {
            m_onLoaded();
        }
    }
    void clear()
    {
        calls.push_back("clear");
        peers.clear();
        m_onLoaded = nullptr;
    }

    bool isPeersLoading = false;
    bool isPeersLoaded = false;
    std::vector<Peer> peers;
    std::vector<std::string> calls;

private:
    std::function<void()> m_onLoaded;
};

} // namespace ui

#pragma once

// The autocomplete's loader of every known peer, as the connection page uses it. Until the peer
// list views land it loads what its `source` gives (nothing without one), records its calls and
// the online queries, and answers no online state.

#include <peer.h>
#include <task.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class AllPeersLoader
{
public:
    AllPeersLoader() = default;
    AllPeersLoader(const AllPeersLoader&) = delete;
    AllPeersLoader& operator=(const AllPeersLoader&) = delete;
    ~AllPeersLoader() { *m_alive = false; }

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
        if (source) {
            // The loader may go while the source loads.
            auto alive = m_alive;
            auto loaded = co_await source();
            if (!*alive) {
                co_return;
            }
            peers = std::move(loaded);
        }
        isPeersLoaded = true;
        isPeersLoading = false;
        if (m_onLoaded) {
            m_onLoaded();
        }
    }
    // Records the ids of the shown peers that the online query would ask for.
    void queryOnlines(const std::vector<Peer>& shown)
    {
        std::string call = "queryOnlines";
        for (const auto& peer : shown) {
            call += " " + peer.id;
        }
        calls.push_back(std::move(call));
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
    // What getAllPeers loads.
    std::function<Task<std::vector<Peer>>()> source;

private:
    std::function<void()> m_onLoaded;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui

#pragma once

// The listeners of one window's events. Every listener hears every event, in the order they were
// added, until its owner drops the handle it was given; a handle outliving the list is inert.
// GUI thread only.

#include "window_types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace host {

// Removes what it stands for when dropped or reset; moves, never copies.
class [[nodiscard]] ListenerHandle
{
public:
    ListenerHandle() = default;
    explicit ListenerHandle(std::function<void()> remove)
        : m_remove(std::move(remove))
    {}
    ListenerHandle(ListenerHandle&& other) noexcept
        : m_remove(std::exchange(other.m_remove, nullptr))
    {}
    ListenerHandle& operator=(ListenerHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_remove = std::exchange(other.m_remove, nullptr);
        }
        return *this;
    }
    ListenerHandle(const ListenerHandle&) = delete;
    ListenerHandle& operator=(const ListenerHandle&) = delete;
    ~ListenerHandle() { reset(); }

    void reset()
    {
        if (auto remove = std::exchange(m_remove, nullptr)) {
            remove();
        }
    }
    bool active() const { return m_remove != nullptr; }

private:
    std::function<void()> m_remove;
};

class WindowListeners
{
public:
    WindowListeners() = default;
    WindowListeners(const WindowListeners&) = delete;
    WindowListeners& operator=(const WindowListeners&) = delete;

    ListenerHandle add(WindowListener listener)
    {
        const auto id = m_state->nextId++;
        m_state->listeners.emplace(id, std::make_shared<const WindowListener>(std::move(listener)));
        return ListenerHandle([weak = std::weak_ptr<State>(m_state), id] {
            if (auto state = weak.lock()) {
                state->listeners.erase(id);
            }
        });
    }

    // A listener added while the event goes round hears the next one; one removed by an earlier
    // listener of this event (its owner ended) is not called. The list may go during the round.
    void deliver(WindowEvent event) const
    {
        auto state = m_state;
        std::vector<std::uint64_t> ids;
        ids.reserve(state->listeners.size());
        for (const auto& [id, listener] : state->listeners) {
            ids.push_back(id);
        }
        for (auto id : ids) {
            auto it = state->listeners.find(id);
            if (it == state->listeners.end()) {
                continue;
            }
            // Kept alive for the call: the listener may drop its own handle.
            auto listener = it->second;
            (*listener)(event);
        }
    }

    std::size_t size() const { return m_state->listeners.size(); }

private:
    struct State
    {
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::shared_ptr<const WindowListener>> listeners;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace host

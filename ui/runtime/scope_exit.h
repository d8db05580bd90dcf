#pragma once

// Runs its action when the scope ends, however it ends (a coroutine frame destroyed mid-way
// included), so that a flag set for the scope's work is always cleared.

#include <utility>

namespace ui {

template <class F>
class ScopeExit
{
public:
    explicit ScopeExit(F action)
        : m_action(std::move(action))
    {}
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_action;
};

} // namespace ui

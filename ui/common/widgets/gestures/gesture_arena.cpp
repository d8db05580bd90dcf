/*
 * Keeps one record per undecided pointer and erases it at the decision, so later resolutions,
 * holds and sweeps find no record and do nothing. The expected order is add() during the down,
 * close(), then sweep() at the up; resolve() may come before or after the close. Members are told
 * by direct calls and may call back into the manager, so the arena is erased before a win is told
 * and looked up again after a single member's rejection.
 */
#include "gesture_arena.h"

#include <algorithm>

namespace ui::gestures {

void GestureArenaEntry::resolve(GestureDisposition disposition) const
{
    // A default-made entry has no arena and does nothing. The entry keeps plain pointers, so
    // manager and member have to outlive its use.
    if (m_arena) {
        m_arena->resolve(m_pointer, m_member, disposition);
    }
}

GestureArenaManager::GestureArenaManager(Scheduler& scheduler)
    : m_scheduler(scheduler)
{}

GestureArenaManager::~GestureArenaManager() = default;

GestureArenaEntry GestureArenaManager::add(int pointer, GestureArenaMember* member)
{
    auto& arena = m_arenas[pointer];
    // A member added twice competes once, yet gets a working entry both times.
    if (std::find(arena.members.begin(), arena.members.end(), member) == arena.members.end()) {
        arena.members.push_back(member);
    }
    return GestureArenaEntry(this, pointer, member);
}

void GestureArenaManager::close(int pointer)
{
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) {
        return;
    }
    it->second.open = false;
    tryToResolve(pointer, it->second);
}

void GestureArenaManager::sweep(int pointer)
{
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) {
        return;
    }
    if (!it->second.holders.empty()) {
        // The sweep is only noted here; dropHold() carries it out when the last holder goes.
        it->second.pendingSweep = true;
        return;
    }
    auto members = std::move(it->second.members);
    m_arenas.erase(it);
    if (members.empty()) {
        return;
    }
    // The winner hears first here, whereas resolveInFavorOf() tells the losers first.
    members.front()->acceptGesture(pointer);
    for (std::size_t i = 1; i < members.size(); ++i) {
        members[i]->rejectGesture(pointer);
    }
}

void GestureArenaManager::hold(int pointer, GestureArenaMember* member)
{
    if (auto it = m_arenas.find(pointer); it != m_arenas.end()) {
        auto& holders = it->second.holders;
        // Holds are not counted: two by the same member end with one release.
        if (std::find(holders.begin(), holders.end(), member) == holders.end()) {
            holders.push_back(member);
        }
    }
}

void GestureArenaManager::release(int pointer, GestureArenaMember* member)
{
    dropHold(pointer, member);
}

bool GestureArenaManager::dropHold(int pointer, GestureArenaMember* member)
{
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) {
        return false;
    }
    auto& arena = it->second;
    std::erase(arena.holders, member);
    if (arena.holders.empty() && arena.pendingSweep) {
        // sweep() erases the arena, so the reference to it is dead from here on; the result tells
        // the caller.
        sweep(pointer);
        return true;
    }
    return false;
}

void GestureArenaManager::cancel(int pointer)
{
    rejectAllBut(pointer, nullptr);
}

void GestureArenaManager::resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition)
{
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) {
        return; // already decided
    }
    auto& arena = it->second;
    auto found = std::find(arena.members.begin(), arena.members.end(), member);
    if (found == arena.members.end()) {
        return;
    }
    if (disposition == GestureDisposition::Rejected) {
        // Taken out before the hold is dropped, or the sweep this may set off could pick the
        // leaving member as winner.
        arena.members.erase(found);
        if (dropHold(pointer, member)) {
            member->rejectGesture(pointer);
            return;
        }
        member->rejectGesture(pointer);
        // The rejection may have decided or emptied this arena already.
        if (auto again = m_arenas.find(pointer); again != m_arenas.end() && !again->second.open) {
            tryToResolve(pointer, again->second);
        }
        return;
    }
    if (arena.open) {
        // The first accept before the close counts and later ones are ignored; close() acts on it.
        if (!arena.eagerWinner) {
            arena.eagerWinner = member;
        }
        return;
    }
    // Holds are not consulted: an accept ends a held arena too.
    resolveInFavorOf(pointer, member);
}

void GestureArenaManager::forget(GestureArenaMember* member)
{
    for (auto it = m_arenas.begin(); it != m_arenas.end();) {
        auto& arena = it->second;
        std::erase(arena.members, member);
        std::erase(arena.holders, member);
        if (arena.eagerWinner == member) {
            arena.eagerWinner = nullptr;
        }
        // An empty arena that is still open may get members yet; close() removes it if none come.
        if (arena.members.empty() && !arena.open) {
            it = m_arenas.erase(it);
        } else {
            ++it;
        }
    }
}

bool GestureArenaManager::isOpen(int pointer) const
{
    auto it = m_arenas.find(pointer);
    return it != m_arenas.end() && it->second.open;
}

bool GestureArenaManager::isHeld(int pointer) const
{
    auto it = m_arenas.find(pointer);
    return it != m_arenas.end() && !it->second.holders.empty();
}

void GestureArenaManager::tryToResolve(int pointer, Arena& arena)
{
    if (arena.members.size() == 1) {
        // The task carries the pointer's number and not the arena, which may be gone by the time
        // it runs.
        m_scheduler.post([this, pointer, alive = std::weak_ptr<int>(m_alive)] {
            if (!alive.expired()) {
                resolveByDefault(pointer);
            }
        });
    } else if (arena.members.empty()) {
        m_arenas.erase(pointer);
    } else if (arena.eagerWinner) {
        resolveInFavorOf(pointer, arena.eagerWinner);
    }
}

void GestureArenaManager::resolveByDefault(int pointer)
{
    auto it = m_arenas.find(pointer);
    // Checked afresh, since a sweep or a rejection may have come between the post and this turn.
    if (it == m_arenas.end() || it->second.members.size() != 1 || it->second.open) {
        return;
    }
    auto* winner = it->second.members.front();
    m_arenas.erase(it);
    winner->acceptGesture(pointer);
}

void GestureArenaManager::resolveInFavorOf(int pointer, GestureArenaMember* winner)
{
    if (rejectAllBut(pointer, winner)) {
        winner->acceptGesture(pointer);
    }
}

bool GestureArenaManager::rejectAllBut(int pointer, GestureArenaMember* winner)
{
    auto it = m_arenas.find(pointer);
    if (it == m_arenas.end()) {
        return false;
    }
    // The arena is gone before anyone hears of it, so their reactions find it decided.
    auto members = std::move(it->second.members);
    m_arenas.erase(it);
    for (auto* member : members) {
        if (member != winner) {
            member->rejectGesture(pointer);
        }
    }
    return true;
}

} // namespace ui::gestures

#pragma once

// The gesture arena: every pointer down opens an arena for that pointer in which the interested
// recognizers compete. A member accepts (it wins, the others are rejected), rejects (it leaves),
// or holds the arena so that it stays undecided after the pointer goes up until it is released.
// Holds are per member: a member that leaves the arena drops its hold.
// At pointer up an arena that is not held is swept: the first remaining member wins.

#include <scheduler.h>

#include <map>
#include <memory>
#include <vector>

namespace ui::gestures {

class GestureArenaMember
{
public:
    virtual void acceptGesture(int pointer) = 0;
    virtual void rejectGesture(int pointer) = 0;

protected:
    ~GestureArenaMember() = default;
};

enum class GestureDisposition
{
    Accepted,
    Rejected,
};

class GestureArenaManager;

// A member's place in one pointer's arena.
class GestureArenaEntry
{
public:
    GestureArenaEntry() = default;
    GestureArenaEntry(GestureArenaManager* arena, int pointer, GestureArenaMember* member)
        : m_arena(arena)
        , m_pointer(pointer)
        , m_member(member)
    {}

    void resolve(GestureDisposition disposition) const;
    int pointer() const { return m_pointer; }

private:
    GestureArenaManager* m_arena = nullptr;
    int m_pointer = 0;
    GestureArenaMember* m_member = nullptr;
};

class GestureArenaManager
{
public:
    // A sole remaining member wins on the scheduler's next turn, so that the pointer-down
    // dispatch finishes before anyone is told.
    explicit GestureArenaManager(Scheduler& scheduler);
    ~GestureArenaManager();

    GestureArenaEntry add(int pointer, GestureArenaMember* member);
    // After the pointer down has been dispatched: no new members, a decision may fall.
    void close(int pointer);
    // At pointer up: the first remaining member wins, unless the arena is held.
    void sweep(int pointer);
    void hold(int pointer, GestureArenaMember* member);
    // Ends the member's hold; once no member holds it, a sweep that came while held happens now.
    void release(int pointer, GestureArenaMember* member);
    // At pointer cancel: nobody wins, every remaining member is rejected.
    void cancel(int pointer);
    void resolve(int pointer, GestureArenaMember* member, GestureDisposition disposition);
    // Takes a member that goes away out of every arena without telling it.
    void forget(GestureArenaMember* member);

    bool isOpen(int pointer) const;
    bool isHeld(int pointer) const;
    bool hasArena(int pointer) const { return m_arenas.contains(pointer); }
    bool empty() const { return m_arenas.empty(); }

private:
    struct Arena
    {
        std::vector<GestureArenaMember*> members;
        bool open = true;
        std::vector<GestureArenaMember*> holders;
        bool pendingSweep = false;
        GestureArenaMember* eagerWinner = nullptr;
    };

    void tryToResolve(int pointer, Arena& arena);
    void resolveByDefault(int pointer);
    // Drops the member's hold; true when that let a pending sweep happen.
    bool dropHold(int pointer, GestureArenaMember* member);
    void resolveInFavorOf(int pointer, GestureArenaMember* winner);
    // Ends the arena, rejecting every member but the winner (none for nullptr); false when
    // there was no arena.
    bool rejectAllBut(int pointer, GestureArenaMember* winner);

    Scheduler& m_scheduler;
    std::map<int, Arena> m_arenas;
    // Posted default resolutions check it, so none runs after the manager is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ui::gestures

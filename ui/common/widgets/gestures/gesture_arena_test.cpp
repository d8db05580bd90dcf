/*
 * Runs the arena with two logging members, A added before B, and compares the whole log as one
 * string, so the order of the calls is checked along with the outcome. Posted decisions come only
 * when a case runs the manual clock, which separates an immediate win from one on the next turn. A
 * second test covers a decision still posted when the manager is destroyed.
 */
#include "gesture_arena.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ui::gestures {
namespace {

// Writes a win as "A+ " and a loss as "A- " to a log shared by reference; the trailing space is
// part of the expected text.
struct Member final : GestureArenaMember
{
    Member(std::string name, std::string& log)
        : name(std::move(name))
        , log(log)
    {}
    void acceptGesture(int) override { log += name + "+ "; }
    void rejectGesture(int) override { log += name + "- "; }
    std::string name;
    std::string& log;
};

// steps gets the entries of A and B, then A itself as the member that holds.
struct ArenaCase
{
    const char* name;
    std::function<void(GestureArenaManager&, ManualScheduler&, GestureArenaEntry&, GestureArenaEntry&,
                       GestureArenaMember*)>
        steps;
    std::string expected;
};

TEST(GestureArena, DecidesAsTheMembersAndThePointerSay)
{
    // Has to be constexpr: the lambdas use it without capturing it.
    constexpr int p = 7;
    const ArenaCase cases[] = {
        {"accept after close wins at once",
         [](auto& arena, auto&, auto&, auto& b, GestureArenaMember*) {
             arena.close(p);
             b.resolve(GestureDisposition::Accepted);
         },
         "A- B+ "},
        {"accept while open waits for the close",
         [](auto& arena, auto&, auto&, auto& b, GestureArenaMember*) {
             // Nothing is logged until close(), where the noted winner is taken.
             b.resolve(GestureDisposition::Accepted);
             arena.close(p);
         },
         "A- B+ "},
        {"the last one left wins on the next turn",
         [](auto& arena, auto& clock, auto& a, auto&, GestureArenaMember*) {
             arena.close(p);
             a.resolve(GestureDisposition::Rejected);
             // A- is logged before this; B+ needs this turn of the clock.
             clock.runPending();
         },
         "A- B+ "},
        {"sweep at up: the first remaining member wins",
         [](auto& arena, auto&, auto&, auto&, GestureArenaMember*) {
             arena.close(p);
             arena.sweep(p);
         },
         "A+ B- "},
        {"sweep after a rejection",
         [](auto& arena, auto&, auto& a, auto&, GestureArenaMember*) {
             a.resolve(GestureDisposition::Rejected);
             arena.close(p);
             // B is left alone and close() has posted its win, but the sweep gives it at once,
             // without the clock.
             arena.sweep(p);
         },
         "A- B+ "},
        {"a held arena survives the up",
         [](auto& arena, auto& clock, auto&, auto&, GestureArenaMember* holder) {
             arena.close(p);
             arena.hold(p, holder);
             arena.sweep(p);
             // Shows that nothing was posted either: with two members left there is no default
             // win.
             clock.runPending();
         },
         ""},
        {"a held arena is swept at its release",
         [](auto& arena, auto&, auto&, auto&, GestureArenaMember* holder) {
             arena.close(p);
             arena.hold(p, holder);
             arena.sweep(p);
             // Holding gives no claim; A wins because it was added first.
             arena.release(p, holder);
         },
         "A+ B- "},
        {"a release without a pending sweep decides nothing",
         [](auto& arena, auto& clock, auto&, auto&, GestureArenaMember* holder) {
             arena.close(p);
             arena.hold(p, holder);
             arena.release(p, holder);
             clock.runPending();
         },
         ""},
        {"a holder that leaves drops its hold",
         [](auto& arena, auto&, auto& a, auto&, GestureArenaMember* holder) {
             arena.close(p);
             arena.hold(p, holder);
             arena.sweep(p);
             // Dropping the hold sets off the waiting sweep, so B hears of its win before A of its
             // rejection.
             a.resolve(GestureDisposition::Rejected);
         },
         "B+ A- "},
        {"an accept decides a held arena",
         [](auto& arena, auto&, auto&, auto& b, GestureArenaMember* holder) {
             arena.close(p);
             arena.hold(p, holder);
             arena.sweep(p);
             b.resolve(GestureDisposition::Accepted);
         },
         "A- B+ "},
        {"cancel rejects everyone",
         [](auto& arena, auto&, auto&, auto&, GestureArenaMember*) {
             arena.close(p);
             arena.cancel(p);
         },
         "A- B- "},
        {"a decided arena ignores later resolutions",
         [](auto& arena, auto&, auto& a, auto& b, GestureArenaMember*) {
             arena.close(p);
             arena.sweep(p);
             // This and the next call find no arena, so neither adds to the log.
             b.resolve(GestureDisposition::Accepted);
             a.resolve(GestureDisposition::Rejected);
         },
         "A+ B- "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler clock;
        GestureArenaManager arena(clock);
        std::string log;
        Member a("A", log);
        Member b("B", log);
        auto entryA = arena.add(p, &a);
        auto entryB = arena.add(p, &b);
        c.steps(arena, clock, entryA, entryB, &a);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(GestureArena, ADefaultWinIsNotDeliveredAfterTheArenaIsGone)
{
    ManualScheduler clock;
    std::string log;
    Member a("A", log);
    {
        GestureArenaManager arena(clock);
        arena.add(1, &a);
        // Posts the default win; the manager then dies at the end of the scope, while clock and
        // member live on.
        arena.close(1);
    }
    // The task still runs, finds the alive token expired and leaves the manager alone.
    clock.runPending();
    EXPECT_EQ(log, "");
}

} // namespace
} // namespace ui::gestures

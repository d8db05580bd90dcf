#pragma once

// The recognizer bases: arena membership and pointer tracking (one sequence of pointers), and the
// primary-pointer form with its deadline and slops that the tap and long-press recognizers share.

#include "gesture_arena.h"
#include "pointer_event.h"
#include "pointer_router.h"

#include <scheduler.h>

#include <map>
#include <optional>
#include <set>

namespace ui::gestures {

// What every recognizer of one region shares: that region's arena, router and clock.
struct GestureContext
{
    GestureArenaManager& arena;
    PointerRouter& router;
    Scheduler& scheduler;
};

// Distance a touch may wander and still count as held still, in logical pixels.
constexpr double kTouchSlop = 18.0;

class GestureRecognizer : public GestureArenaMember
{
public:
    explicit GestureRecognizer(GestureContext context);
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;
    // Leaves every arena and route silently: no callback runs while the owner goes away.
    virtual ~GestureRecognizer();

    // Called for every pointer down over the region.
    void addPointer(const PointerEvent& down);
    virtual bool isPointerAllowed(const PointerEvent& down) const;
    virtual void addAllowedPointer(const PointerEvent& down) = 0;
    // Gives up everything in progress, with the callbacks that entails.
    virtual void dispose() {}

protected:
    GestureContext m_context;
};

// Tracks a set of pointers, each with its arena entry and route.
class OneSequenceGestureRecognizer : public GestureRecognizer
{
public:
    using GestureRecognizer::GestureRecognizer;

    void addAllowedPointer(const PointerEvent& down) override;
    void acceptGesture(int) override {}
    void rejectGesture(int) override {}
    void dispose() override;

protected:
    virtual void handleEvent(const PointerEvent& event) = 0;
    virtual void didStopTrackingLastPointer(int pointer) = 0;

    void startTrackingPointer(int pointer, const PointerTransform& transform);
    void stopTrackingPointer(int pointer);
    void stopTrackingIfPointerNoLongerDown(const PointerEvent& event);
    // Resolves every entry this recognizer holds, then forgets them.
    void resolve(GestureDisposition disposition);
    void resolvePointer(int pointer, GestureDisposition disposition);
    std::size_t trackedCount() const { return m_tracked.size(); }

private:
    std::map<int, GestureArenaEntry> m_entries;
    std::set<int> m_tracked;
};

enum class RecognizerState
{
    Ready,
    Possible,
    Defunct,
};

// Follows one primary pointer: rejects itself when it moves past a slop, and may act once the
// pointer has been down for a deadline.
class PrimaryPointerGestureRecognizer : public OneSequenceGestureRecognizer
{
public:
    struct Options
    {
        std::optional<std::int64_t> deadlineMs;
        std::optional<double> preAcceptSlop = kTouchSlop;
        std::optional<double> postAcceptSlop = kTouchSlop;
    };
    PrimaryPointerGestureRecognizer(GestureContext context, Options options);
    ~PrimaryPointerGestureRecognizer() override;

    void addAllowedPointer(const PointerEvent& down) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

    RecognizerState state() const { return m_state; }

protected:
    virtual void handlePrimaryPointer(const PointerEvent& event) = 0;
    virtual void didExceedDeadline() {}
    void handleEvent(const PointerEvent& event) override;
    void didStopTrackingLastPointer(int pointer) override;

    std::optional<int> primaryPointer() const { return m_primaryPointer; }
    void stopTimer() { m_timer.cancel(); }

private:
    Options m_options;
    RecognizerState m_state = RecognizerState::Ready;
    std::optional<int> m_primaryPointer;
    QPointF m_initialPosition;
    bool m_gestureAccepted = false;
    TimerHandle m_timer;
};

} // namespace ui::gestures

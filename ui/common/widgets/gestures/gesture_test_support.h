#pragma once

// Drives a gesture host on virtual time: each event is followed by the work it posted.

#include "gesture_host.h"

#include <scheduler.h>

namespace ui::gestures::testing {

struct Finger
{
    GestureHost& host;
    ManualScheduler& clock;
    int id;
    QPointF at;
    PointerDeviceKind kind = PointerDeviceKind::Touch;

    void send(PointerPhase phase, int buttons)
    {
        PointerEvent event;
        event.phase = phase;
        event.pointer = id;
        event.kind = kind;
        event.buttons = buttons;
        event.position = at;
        // The region sits 10 px right and 20 px down of the screen's origin.
        event.transform = PointerTransform{QPointF(-10, -20)};
        event.localPosition = event.transform.map(at);
        host.handleEvent(event);
        clock.runPending();
    }
    Finger& down()
    {
        send(PointerPhase::Down, kPrimaryButton);
        return *this;
    }
    Finger& moveBy(QPointF by)
    {
        at += by;
        send(PointerPhase::Move, kPrimaryButton);
        return *this;
    }
    Finger& up()
    {
        send(PointerPhase::Up, 0);
        return *this;
    }
    Finger& cancel()
    {
        send(PointerPhase::Cancel, 0);
        return *this;
    }
};

} // namespace ui::gestures::testing

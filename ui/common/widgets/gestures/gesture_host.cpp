#include "gesture_host.h"

namespace ui::gestures {

GestureHost::GestureHost(Scheduler& scheduler)
    : m_scheduler(scheduler)
    , m_arena(scheduler)
{}

GestureHost::~GestureHost()
{
    m_recognizers.clear();
}

void GestureHost::handleEvent(PointerEvent event)
{
    const int devicePointer = event.pointer;
    auto it = m_down.find(devicePointer);
    if (event.phase == PointerPhase::Down) {
        if (it != m_down.end()) {
            // A down for a pointer already down: the up was lost, so the old one is cancelled.
            PointerEvent cancel = event;
            cancel.phase = PointerPhase::Cancel;
            cancel.position = it->second.position;
            handleEvent(cancel);
        }
        event.pointer = m_nextPointer++;
        m_down[devicePointer] = Down{event.pointer, event.position};
    } else {
        if (it == m_down.end()) {
            return; // a move or up without its down: hovers are the pointer region's
        }
        event.pointer = it->second.pointer;
        event.delta = event.position - it->second.position;
        it->second.position = event.position;
        if (event.phase == PointerPhase::Up || event.phase == PointerPhase::Cancel) {
            m_down.erase(it);
        }
    }

    if (event.phase == PointerPhase::Down) {
        // A recognizer added during the loop is offered the next down.
        const auto count = m_recognizers.size();
        for (std::size_t i = 0; i < count; ++i) {
            m_recognizers[i]->addPointer(event);
        }
    }
    m_router.route(event);
    switch (event.phase) {
    case PointerPhase::Down:
        m_arena.close(event.pointer);
        break;
    case PointerPhase::Up:
        m_arena.sweep(event.pointer);
        break;
    case PointerPhase::Cancel:
        m_arena.cancel(event.pointer);
        break;
    case PointerPhase::Move:
        break;
    }
}

void GestureHost::cancelAll()
{
    while (!m_down.empty()) {
        const auto [devicePointer, down] = *m_down.begin();
        PointerEvent cancel;
        cancel.phase = PointerPhase::Cancel;
        cancel.pointer = devicePointer;
        cancel.position = down.position;
        handleEvent(cancel);
    }
}

} // namespace ui::gestures

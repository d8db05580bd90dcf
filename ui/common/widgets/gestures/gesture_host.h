#pragma once

// The gesture machinery of one region: its arena, its router and its recognizers. Pointer
// events enter here; a down is offered to every recognizer, then routed, then closes its arena;
// an up sweeps its arena; a cancel rejects everyone in it.

#include "gesture_arena.h"
#include "gesture_recognizer.h"
#include "pointer_router.h"

#include <scheduler.h>

#include <map>
#include <memory>
#include <vector>

namespace ui::gestures {

class GestureHost
{
public:
    explicit GestureHost(Scheduler& scheduler);
    ~GestureHost();
    GestureHost(const GestureHost&) = delete;
    GestureHost& operator=(const GestureHost&) = delete;

    // Recognizers are offered each down in the order they were added; the first one left in an
    // arena at its sweep wins.
    template <class Recognizer>
    Recognizer& add()
    {
        auto recognizer = std::make_unique<Recognizer>(context());
        auto& added = *recognizer;
        m_recognizers.push_back(std::move(recognizer));
        return added;
    }

    // `event.pointer` is the device's own id; the host gives each down a fresh id, since devices
    // reuse theirs and an arena of a lifted pointer may still be held.
    void handleEvent(PointerEvent event);
    // Every pointer still down is cancelled (the window lost its touches).
    void cancelAll();

    GestureArenaManager& arena() { return m_arena; }
    GestureContext context() { return GestureContext{m_arena, m_router, m_scheduler}; }

private:
    struct Down
    {
        int pointer;
        QPointF position;
    };

    Scheduler& m_scheduler;
    GestureArenaManager m_arena;
    PointerRouter m_router;
    // Declared after the arena and router, so they go first and leave both silently.
    std::vector<std::unique_ptr<GestureRecognizer>> m_recognizers;
    std::map<int, Down> m_down;
    int m_nextPointer = 1;
};

} // namespace ui::gestures

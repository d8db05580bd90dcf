#pragma once

// Fits the connection-manager window to what it shows, at the start of every build: in card mode
// the window turns frameless once, is excluded from capture and yields to remote input while a
// live connection is shown (each request only when its value changed), is placed once at the top
// centre of its screen, 8 px down, and gets focus at 0, 250 and 600 ms for a card that waits for
// a click. Every host request goes out after the current frame was painted.

#include <server_model.h>
#include <task.h>
#include <ui_instance.h>

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace ui::cm {

class CmWindowFit
{
public:
    static constexpr double kPlacementDrop = 8;
    static constexpr std::int64_t kRepaintGapMs = 32;
    static constexpr std::int64_t kFocusAttemptsMs[] = {0, 250, 600};

    CmWindowFit(UiInstance& instance, QWidget& page);

    void run(const ServerModel& server);

    bool placed = false;
    bool framelessSent = false;
    std::optional<bool> excludeFromCaptureSent;
    std::optional<bool> yieldToRemoteInputSent;
    bool focusBurst = false;
    std::optional<QPointF> cardPosition;

private:
    // What one build asks of the host, sent in this order after the frame.
    struct Requests
    {
        bool frameless = false;
        std::optional<bool> excludeFromCapture;
        std::optional<bool> yieldToRemoteInput;
        bool place = false;
        bool focusBurst = false;
    };
    void afterFrame(std::function<void()> work);
    Task<void> apply(Requests requests);
    Task<void> place(bool first, bool burst);

    UiInstance& m_instance;
    QPointer<QWidget> m_page;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Last: its tasks end before the fit's fields go.
    TaskSet m_tasks;
};

} // namespace ui::cm

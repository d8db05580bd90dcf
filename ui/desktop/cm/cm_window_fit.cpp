/*
 * Turns the client list into requests to the host window. run() compares what the window should be
 * with what was last asked for, records the new state at once and hands the differences to
 * afterFrame(); apply() then sends them in a fixed order, and place() handles focus and the first
 * placement. Because the state is recorded before anything is sent, another build ahead of the
 * paint does not ask twice.
 */
#include "cm_window_fit.h"

#include "card_choice.h"
#include "cm_card.h"
#include "host_mic.h"

#include <after_next_frame.h>
#include <cm_window_state.h>
#include <tw_platform_channel.h>

namespace ui::cm {
CmWindowFit::CmWindowFit(UiInstance& instance, QWidget& page)
    : m_instance(instance)
    , m_page(&page)
{}

void CmWindowFit::afterFrame(std::function<void()> work)
{
    // Once the page is destroyed the pointer is null and the work is dropped.
    if (m_page) {
        afterNextPaint(*m_page, m_instance.scheduler(), std::move(work));
    }
}

void CmWindowFit::run(const ServerModel& server)
{
    const int index = cmCardIndex(server.clients, server.approveMode);
    const bool hasCard = index >= 0;
    if (hasCard) {
        cmWindowState(m_instance).cmCardClientShown = true;
    }
    bool controller = false, live = false;
    // An ended client sets neither flag. One that is connected but not yet authorised sets live
    // alone, so the window is shielded for it while the microphone flag still goes off.
    for (const auto& client : server.clients) {
        controller = controller || (client.authorized && !client.disconnected);
        live = live || !client.disconnected;
    }
    UiInstance& instance = m_instance;
    if (hostMicOn(instance).get() && !controller) {
        afterFrame([&instance] { hostMicOn(instance).set(false); });
    }
    Requests requests;
    if (hasCard && !framelessSent) {
        framelessSent = true;
        requests.frameless = true;
    }
    const bool shielded = hasCard && live;
    // The optional starts empty, so the first run sends a value even if it is false; after that
    // only a flip does.
    if (shielded != excludeFromCaptureSent) {
        excludeFromCaptureSent = shielded;
        requests.excludeFromCapture = shielded;
    }
    if (shielded != yieldToRemoteInputSent) {
        yieldToRemoteInputSent = shielded;
        requests.yieldToRemoteInput = shielded;
    }
    if (hasCard) {
        const Client& card = server.clients[std::size_t(index)];
        const bool pending = waitsForClick(card, server.approveMode);
        // Clearing the flag silences the attempts still pending in place() and lets a later
        // waiting card start a new burst.
        if (!pending) {
            focusBurst = false;
        }
        requests.place = !placed;
        requests.focusBurst = pending && !focusBurst;
        placed = true;
        focusBurst = focusBurst || requests.focusBurst;
    }
    if (requests.frameless || requests.excludeFromCapture || requests.yieldToRemoteInput || requests.place ||
        requests.focusBurst) {
        afterFrame([this, requests] { m_tasks.spawn(apply(requests), "fitCmWindow"); });
    }
}

Task<void> CmWindowFit::apply(Requests requests)
{
    UiInstance& instance = m_instance;
    auto& channel = windowUtil(instance);
    // Failures are logged by the channel; the fit goes on.
    if (requests.frameless) {
        (void)co_await channel.setWindowFrameless();
    }
    if (requests.excludeFromCapture) {
        (void)co_await channel.setWindowExcludeFromCapture(*requests.excludeFromCapture);
    }
    if (requests.yieldToRemoteInput) {
        (void)co_await channel.setYieldToRemoteInput(*requests.yieldToRemoteInput);
    }
    if (requests.place || requests.focusBurst) {
        co_await place(requests.place, requests.focusBurst);
    }
}

Task<void> CmWindowFit::place(bool first, bool burst)
{
    UiInstance& instance = m_instance;
    if (burst) {
        // The timers may fire after this object is gone, so the weak pointer is tested before
        // focusBurst is read.
        std::weak_ptr<bool> alive = m_alive;
        for (const auto ms : kFocusAttemptsMs) {
            instance.scheduler().singleShot(ms, [this, alive, &instance] {
                if (alive.lock() && focusBurst) {
                    instance.spawn(
                        [](UiInstance& owner) -> Task<void> {
                            (void)co_await windowUtil(owner).focusWindow();
                        }(instance),
                        "focusWindow");
                }
            });
        }
    }
    if (!first) {
        co_return;
    }
    auto& control = instance.mainWindowControl();
    // Computed once and kept. On an available area 1920 wide at 0,0 a window 540 wide goes to x =
    // (1920 - 540) / 2 = 690, y = 8.
    if (!cardPosition) {
        const QWidget* window = instance.window();
        const host::Rect top = cmTopCentre(window ? window->screen() : nullptr);
        cardPosition = QPointF(top.x, top.y + kPlacementDrop);
        cmWindowState(instance).cmWindowSavedPosition = std::pair(cardPosition->x(), cardPosition->y());
    }
    control.setBounds(host::Rect{cardPosition->x(), cardPosition->y(), kCmWidth, kCmHeight});
    (void)co_await windowUtil(instance).forceRepaint();
    co_await delay(instance.scheduler(), kRepaintGapMs);
    (void)co_await windowUtil(instance).forceRepaint();
    co_await reapplyFit(instance);
    cmFirstShowStep(instance, false, true);
}

} // namespace ui::cm

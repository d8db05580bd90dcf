#pragma once

// The dock panel of an authorised remote-control connection: the bar that names who controls this
// computer, with the microphone, chat, send-files and end-all actions, and the chat below it when
// the chat side page is open. Once armed (5 s) it fades out when the pointer stays away for 1 s
// and docks to a small handle that reveals it again; the window's opacity follows the fades in
// 1/20 steps (the window is clipped to the card, so the fade is the window's).

#include "dock_reveal_tracker.h"
#include "opacity_step.h"

#include <animations_setting.h>
#include <chat_model.h>
#include <edge_handle.h>
#include <host_dock_bar.h>
#include <scheduled_animation.h>
#include <server_model.h>
#include <task.h>
#include <ui_instance.h>

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace ui::cm {

class CmCard;

// The emphasized curves of the fades: decelerate in, accelerate out.
QEasingCurve emphasizedDecelerate();
QEasingCurve emphasizedAccelerate();

class ControlledPanel : public QWidget
{
public:
    static constexpr std::int64_t kArmMs = 5000;
    static constexpr std::int64_t kHideAfterMs = 1000;
    static constexpr std::int64_t kPollMs = 100;
    static constexpr std::int64_t kAppearMs = 300;
    static constexpr std::int64_t kDisappearMs = 200;
    static constexpr double kNearMargin = 64;

    ControlledPanel(UiInstance& instance, ServerModel& server, std::int32_t connId, QWidget* parent = nullptr);
    ~ControlledPanel() override;

    bool docked() const { return m_docked; }
    bool armed() const { return m_armed; }
    bool labelShown() const { return m_showLabel; }
    double appear() const { return m_progress; }
    CmCard* card() const { return m_card; }
    // Null while docked.
    HostDockBar* bar() const { return m_bar; }
    // Null unless docked.
    EdgeHandle* handle() const { return m_handle; }

    void onEnter();
    void onExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Client* client() const;
    ChatModel* chat() const;
    bool sidePageOpen() const;
    void rebuild();
    HostDockBarSpec barSpec();
    void refreshBar();
    void show();
    void hideIfIdle();
    void reveal();
    void onChatChanged();
    void poll();
    Task<void> checkPointer();
    void run(bool forward);
    void applyAppear();
    void applyOpacity(double value);
    Task<void> toggleMic();
    Task<void> sendFiles();
    void endAll();

    UiInstance& m_instance;
    QPointer<ServerModel> m_server;
    const std::int32_t m_connId;
    PlatformAnimationsSetting m_animations;
    DockRevealTracker m_tracker;
    // The fade's progress, run forward in 300 ms and back in 200 ms; eased when applied.
    ScheduledAnimation m_in;
    ScheduledAnimation m_out;
    QEasingCurve m_decelerate = emphasizedDecelerate();
    QEasingCurve m_accelerate = emphasizedAccelerate();
    double m_progress = 1;
    int m_direction = 0; // 1 forward, -1 reverse, 0 still
    OpacityStepper m_opacity;
    bool m_armed = false;
    bool m_showLabel = true;
    bool m_docked = false;
    bool m_pointerInside = false;
    bool m_pollPending = false;
    std::optional<bool> m_builtShape; // the side page open, when built undocked
    QPointer<CmCard> m_card;
    QPointer<HostDockBar> m_bar;
    QPointer<EdgeHandle> m_handle;
    TimerHandle m_armTimer;
    TimerHandle m_hideTimer;
    TimerHandle m_pollTimer;
    TaskSet m_tasks;
};

} // namespace ui::cm

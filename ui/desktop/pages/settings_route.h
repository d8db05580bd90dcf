#pragma once

// The settings page as a route of the Home tab's page stack ("Settings"): it fades in while
// sliding 4 % of its width in from the right (300 ms), and out again in 250 ms before the stack
// lets it go. Esc without modifiers asks the stack for a polite pop; the route is removed only
// once its reverse transition ran.

#include "page_stack.h"

#include <desktop_setting_page.h>
#include <scheduled_animation.h>
#include <ui_instance.h>

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace ui {

class SettingsRoute : public QWidget
{
public:
    static constexpr std::int64_t kForwardMs = 300;
    static constexpr std::int64_t kReverseMs = 250;
    static constexpr double kSlide = 0.04;

    // `onRemoved` runs once the stack let the route go.
    SettingsRoute(UiInstance& instance, PageStack& stack, SettingsTabKey initialPage, std::function<void()> onRemoved);
    ~SettingsRoute() override;

    DesktopSettingPage& page() { return *m_page; }
    // The stack's question before a polite pop: false while the reverse transition still runs.
    bool willPop();
    // The stack removed the route.
    void removed();
    // 0 hidden to 1 shown.
    double visibility() const { return m_visibility; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void show(double visibility);

    QPointer<PageStack> m_stack;
    DesktopSettingPage* m_page;
    QGraphicsOpacityEffect* m_opacity;
    ScheduledAnimation m_in;
    ScheduledAnimation m_out;
    std::function<void()> m_onRemoved;
    double m_visibility = 0;
    bool m_leaving = false;
    bool m_left = false;
};

} // namespace ui

#pragma once

// The instance of a session window of its own id against the stand-in core (demo profile) and
// the recording host, in virtual time: its shown window with the theme and the root overlay,
// attached to the facility; `settle` runs what is due, core replies first.

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <overlay_host.h>
#include <theme.h>

#include <QCoreApplication>
#include <QSize>

#include <optional>
#include <string>

namespace ui::testing {

class SessionWindowInstance
{
public:
    SessionWindowInstance(const std::string& appType, int windowId, QSize size,
                          std::optional<WindowType> type = std::nullopt)
        : m_windowId(windowId)
    {
        fixture.init(appType);
        instance().windowId = windowId;
        if (type) {
            instance().windowType = *type;
        }
        MyTheme::applyToWindow(instance(), ThemeMode::light);
        window()->resize(size);
        window()->show();
        installRootOverlay(instance());
        fixture.host.multi.attach(windowId, window());
    }

    UiInstance& instance() { return *fixture.instance; }
    QWidget* window() { return instance().window(); }
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            standin_core::drain();
            fixture.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void windowEvent(host::WindowEvent event)
    {
        fixture.host.multi.windows[m_windowId].listeners.deliver(event);
        settle();
    }

    InstanceFixture fixture;
    LogCapture logs;

private:
    const int m_windowId;
};

} // namespace ui::testing

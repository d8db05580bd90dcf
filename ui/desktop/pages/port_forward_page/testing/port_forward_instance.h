#pragma once

// The instance of a port-forward window of its own id against the stand-in core (demo profile)
// and the recording host, in virtual time: its shown window with the theme and the root overlay,
// attached to the facility; `settle` runs what is due, core replies first.

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <overlay_host.h>
#include <theme.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace ui::testing {

class PortForwardInstance
{
public:
    static constexpr int kWindowId = 7;

    PortForwardInstance()
    {
        fixture.init("port forward");
        instance().windowId = kWindowId;
        instance().windowType = WindowType::PortForward;
        MyTheme::applyToWindow(instance(), ThemeMode::light);
        window()->resize(900, 520);
        window()->show();
        installRootOverlay(instance());
        fixture.host.multi.attach(kWindowId, window());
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
        fixture.host.multi.windows[kWindowId].listeners.deliver(event);
        settle();
    }
    // The calls of one method of the core, as "method(arg, …)".
    std::vector<std::string> callsOf(std::string_view method) const { return fixture.core.callsOf({method}); }

    InstanceFixture fixture;
    LogCapture logs;
};

} // namespace ui::testing

#pragma once

// The main window of a session page's test (remote desktop, camera view): light theme, stored
// overlay positions loaded, on the recording host and the stand-in core (demo profile), with the
// page's session and the core's calls on it.

#include <app_harness.h>
#include <control.h>
#include <draggable_positions.h>
#include <fake_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSize>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ui::testing {

struct SessionPageWindow
{
    explicit SessionPageWindow(QSize size)
    {
        fx.init("main");
        MyTheme::applyToWindow(*fx.instance, ThemeMode::light);
        DraggablePositions::load(*fx.instance);
        fx.instance->window()->resize(size);
    }

    // Once the page is in it: the window shown, then settled.
    void show()
    {
        fx.instance->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(fx.instance->window()));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            fx.scheduler->runUntilIdle();
        }
    }
    bool step()
    {
        const bool stepped = standin_core::stepDemoPeer(session);
        settle();
        return stepped;
    }
    // The calls of these methods, without the session id.
    std::vector<std::string> callsOf(std::initializer_list<std::string_view> methods) const
    {
        std::vector<std::string> out;
        for (auto call : fx.core.callsOf(methods)) {
            for (const std::string& id : {session + ", ", session}) {
                if (auto at = call.find(id); at != std::string::npos) {
                    call.erase(at, id.size());
                    break;
                }
            }
            out.push_back(call);
        }
        return out;
    }
    // The first call that begins with `call`.
    static std::size_t indexOf(const std::vector<std::string>& calls, const std::string& call)
    {
        return std::size_t(
            std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.starts_with(call); }) -
            calls.begin());
    }
    void deliver(host::WindowEvent event)
    {
        windowEvents(fx.instance->window()).deliver(event);
        settle();
    }

    InstanceFixture fx;
    std::string session;
};

} // namespace ui::testing

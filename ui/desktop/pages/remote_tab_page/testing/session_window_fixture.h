#pragma once

// Session windows (remote desktop, camera) for their tests: one started through the App's entry
// ("multi_window", its id, the launch JSON) on the recording host and the stand-in core (demo
// profile), in virtual time; and an instance on the Qt facility's host, which writes the call
// lines itself, for a tab page the test makes.

#include <app_harness.h>
#include <control.h>
#include <ffi.h>
#include <page_cover.h>
#include <platform_ffi.h>
#include <qt_facility_host.h>
#include <session_tab_page.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

template <class TabPage>
class SessionWindowFixture
{
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kDemoPeer = "987654321";

    SessionWindowFixture(int windowId, const Json& launch)
        : instance(app.start({"multi_window", std::to_string(windowId), launch.dump()}))
        , m_windowId(windowId)
    {
        settle();
    }

    // The core's replies, what is due now, and the pages removed tabs leave behind.
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            standin_core::drain();
            app.scheduler->runPending();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    void advance(std::int64_t ms)
    {
        app.advance(ms);
        settle();
    }
    // The demo peer of the tab `key` moves one tick: its introduction, then a frame.
    bool step(const std::string& key = kDemoPeer)
    {
        const bool stepped = standin_core::stepDemoPeer(sessionOf(key));
        settle();
        return stepped;
    }

    TabPage* page() const { return instance.window()->template findChild<TabPage*>(); }
    DesktopTabController& controller() const { return page()->controller(); }
    std::vector<std::string> tabKeys() const
    {
        std::vector<std::string> keys;
        for (const auto& tab : controller().state().tabs) {
            keys.push_back(tab.key);
        }
        return keys;
    }
    std::string sessionOf(const std::string& key) const
    {
        auto root = page()->sessionRoot(key);
        return root ? root->sessionId.toString() : std::string();
    }

    // A call from window `from`, answered; "no reply" when the handler never answered.
    std::optional<Json> call(const std::string& method, const Json& argument = nullptr, int from = 0)
    {
        std::optional<Json> answer;
        bool replied = false;
        app.host.multi.invoke(m_windowId, method, argument, from, [&](host::Answer a) {
            replied = true;
            if (a && *a) {
                answer = **a;
            }
        });
        settle();
        return replied ? answer : std::optional<Json>(Json("no reply"));
    }

    // The window built hidden gets the peer's frames first, its page under a layer that fills it
    // (so the page itself never paints), then shows: the "setCurSessionId" calls the core got
    // once it shows, none before.
    std::vector<std::string> selectionsOnceShownAfterFrames(const std::string& key = kDemoPeer)
    {
        for (int i = 0; i < 4; ++i) {
            step(key);
        }
        auto root = page()->sessionRoot(key);
        EXPECT_TRUE(root && root->imageModel.image().has_value()) << "the peer's frames arrived";
        const auto& tabs = controller().state().tabs;
        const auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const auto& t) { return t.key == key; });
        coverPage(*tab->page);
        EXPECT_TRUE(app.core.callsOf({"setCurSessionId"}).empty()) << "hidden";
        instance.window()->show();
        settle();
        return app.core.callsOf({"setCurSessionId"});
    }

    AppHarness app;
    UiInstance& instance;

private:
    const int m_windowId;
};

// An instance of window `windowId` on the Qt facility's host, its core bound; the test makes the
// tab page over `instance` and deletes it before the end.
class FacilityWindow
{
public:
    FacilityWindow(int windowId, const std::string& name)
    {
        instance.spawn(platformFFI(instance).init(name));
        scheduler->runUntilIdle();
        instance.windowId = windowId;
    }

    // The call `method` with the JSON text `argument` from window 0, carried through to the page.
    void invoke(const std::string& method, const std::string& argument)
    {
        qtHost.multi.invoke(*instance.windowId, method, argument, 0, [](host::Answer) {});
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            scheduler->runUntilIdle();
        }
    }

    ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = makeCoreScheduler();
    FakeHost fake{*scheduler};
    QtFacilityHost qtHost{fake};
    UiInstance instance{qtHost, scheduler};
};

} // namespace ui::testing

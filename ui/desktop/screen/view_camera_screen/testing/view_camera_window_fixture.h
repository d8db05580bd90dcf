#pragma once

// A camera window started through the App's entry ("multi_window", its id, the launch JSON) on
// the recording host and the stand-in core (demo profile), in virtual time.

#include <app_harness.h>
#include <control.h>
#include <view_camera_page.h>
#include <view_camera_tab_page.h>

#include <QCoreApplication>
#include <QEvent>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

class ViewCameraWindowFixture
{
public:
    using Json = nlohmann::ordered_json;
    static constexpr int kWindowId = 5;
    static constexpr const char* kDemoPeer = "987654321";

    explicit ViewCameraWindowFixture(Json launch = Json{{"type", 3}, {"id", kDemoPeer}})
        : instance(app.start({"multi_window", std::to_string(kWindowId), launch.dump()}))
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

    ViewCameraTabPage* page() const { return instance.window()->findChild<ViewCameraTabPage*>(); }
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
        auto* camera = page()->cameraPage(key);
        return camera ? camera->ffi().sessionId.toString() : std::string();
    }

    // A call from window `from`, answered; "no reply" when the handler never answered.
    std::optional<Json> call(const std::string& method, const Json& argument = nullptr, int from = 0)
    {
        std::optional<Json> answer;
        bool replied = false;
        app.host.multi.invoke(kWindowId, method, argument, from, [&](host::Answer a) {
            replied = true;
            if (a && *a) {
                answer = **a;
            }
        });
        settle();
        return replied ? answer : std::optional<Json>(Json("no reply"));
    }

    AppHarness app;
    UiInstance& instance;
};

} // namespace ui::testing

#pragma once

// A remote-desktop window started through the App's entry ("multi_window", its id, the launch
// JSON) on the recording host and the stand-in core (demo profile), in virtual time.

#include <app_harness.h>
#include <connection_tab_page.h>
#include <control.h>
#include <remote_page.h>

#include <QCoreApplication>
#include <QEvent>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

class RemoteWindowFixture
{
public:
    using Json = nlohmann::ordered_json;
    static constexpr int kWindowId = 4;
    static constexpr const char* kDemoPeer = "987654321";

    explicit RemoteWindowFixture(Json launch = Json{{"type", 1}, {"id", kDemoPeer}})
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

    ConnectionTabPage* page() const { return instance.window()->findChild<ConnectionTabPage*>(); }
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
        auto* remote = page()->remotePage(key);
        return remote ? remote->ffi().sessionId.toString() : std::string();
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

#pragma once

// A terminal window on the recording host and the stand-in core (demo profile), in virtual time:
// its tab page over the launch JSON, shown offscreen, with the root overlay for its notices.

#include <app_harness.h>
#include <control.h>
#include <ffi.h>
#include <overlay_host.h>
#include <terminal_connection_manager.h>
#include <terminal_page.h>
#include <terminal_tab_page.h>
#include <window_kind.h>

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

class TerminalWindowFixture
{
public:
    static constexpr int kWindowId = 3;
    using Json = nlohmann::ordered_json;

    // `prepare` runs before the window is made (scripted answers, a fake clipboard).
    explicit TerminalWindowFixture(Json launch = Json{{"type", 5}, {"id", "987654321"}},
                                   const std::function<void(InstanceFixture&)>& prepare = {})
    {
        fx.init("terminal");
        if (prepare) {
            prepare(fx);
        }
        instance().windowId = kWindowId;
        instance().windowType = WindowType::Terminal;
        fx.host.multi.attach(kWindowId, instance().window());
        installRootOverlay(instance());
        launch["windowId"] = kWindowId;
        auto* window = instance().window();
        auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TerminalTabPage(instance(), std::move(launch), window);
        layout->addWidget(page);
        window->resize(900, 600);
        window->show();
        settle();
    }

    UiInstance& instance() { return *fx.instance; }
    DesktopTabController& controller() { return page->controller(); }
    TerminalConnectionManager& connections() { return TerminalConnectionManager::of(instance()); }

    // The core's replies, what is due now, and the pages removed tabs leave behind.
    void settle()
    {
        for (int round = 0; round < 6; ++round) {
            standin_core::drain();
            fx.scheduler->runPending();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    void advance(std::int64_t ms)
    {
        fx.scheduler->advance(ms);
        settle();
    }

    // A call from window `from`, answered.
    std::optional<Json> call(const std::string& method, const Json& argument = nullptr, int from = 0)
    {
        std::optional<Json> answer;
        bool replied = false;
        fx.host.multi.invoke(kWindowId, method, argument, from, [&](host::Answer a) {
            replied = true;
            if (a && *a) {
                answer = **a;
            }
        });
        settle();
        return replied ? answer : std::optional<Json>(Json("no reply"));
    }

    std::vector<std::string> tabKeys()
    {
        std::vector<std::string> keys;
        for (const auto& tab : controller().state().tabs) {
            keys.push_back(tab.key);
        }
        return keys;
    }
    TerminalPage* terminalPage(const std::string& key) { return qobject_cast<TerminalPage*>(controller().widget(key)); }
    // "sessionCloseTerminal(…)" calls by their terminal ids.
    std::vector<std::int32_t> closedTerminals()
    {
        std::vector<std::int32_t> ids;
        for (const auto& c : standin_core::calls()) {
            if (c.symbol == "wire_session_close_terminal") {
                ids.push_back(std::int32_t(c.arguments.at(1).integer));
            }
        }
        return ids;
    }
    // The peer's terminal session answers "opened" for `terminalId`.
    void opened(const std::string& peerId, std::int32_t terminalId)
    {
        if (auto root = connections().getExistingConnection(peerId)) {
            root->routeTerminalResponse(Json{
                {"name", "terminal_response"}, {"type", "opened"}, {"terminal_id", terminalId}, {"success", true}});
        }
        settle();
    }

    InstanceFixture fx;
    TerminalTabPage* page = nullptr;
};

} // namespace ui::testing

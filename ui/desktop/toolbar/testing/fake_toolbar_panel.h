#pragma once

// The toolbar panel window as the main window's tests see it: the facility's entry attaches a
// widget for the new window, gives it a handler that records and answers "state" (true, or the
// scripted failure), and reports ready through the main window's ToolbarPanelWindow unless told
// not to. The host's channel answers "prepare" true and "show" a placement on the right.

#include <app_harness.h>
#include <toolbar_panel_window.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

struct FakeToolbarPanel
{
    using Json = nlohmann::ordered_json;

    explicit FakeToolbarPanel(InstanceFixture& fx)
        : fx(fx)
    {
        fx.host.channelAnswers["prepare"] = true;
        fx.host.channelAnswers["show"] = Json{{"side", "right"}, {"top", 100}};
        fx.host.entry = [this](int, char** argv) {
            const int id = std::atoi(argv[2]);
            panels.push_back(std::make_unique<QWidget>());
            this->fx.host.multi.attach(id, panels.back().get());
            this->fx.host.multi.setMethodHandler(id, "Toolbar Panel",
                                                 [this](const std::string& method, const Json& argument, int,
                                                        host::Reply reply) { answer(method, argument, reply); });
            if (reportsReady) {
                press(R"({"action":"ready"})");
            }
            return 0;
        };
    }
    ToolbarPanelWindow& window() { return ToolbarPanelWindow::of(*fx.instance); }
    // A press in the panel as window 0's handler passes it on.
    void press(std::string text)
    {
        fx.instance->spawn([](ToolbarPanelWindow& panel, std::string text) -> Task<void> {
            co_await panel.onPanelCall(std::move(text));
        }(window(), std::move(text)));
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            fx.scheduler->runPending();
            QApplication::processEvents();
        }
    }

    InstanceFixture& fx;
    std::vector<std::unique_ptr<QWidget>> panels;
    bool reportsReady = true;
    std::optional<std::string> stateFailure;
    std::vector<std::string> states;

private:
    void answer(const std::string& method, const Json& argument, const host::Reply& reply)
    {
        if (method != "state") {
            return;
        }
        states.push_back(argument.get<std::string>());
        if (stateFailure) {
            reply(qel_common::make_error(qel_common::ErrorKind::Other, *stateFailure));
        } else {
            reply(Json(true));
        }
    }
};

} // namespace ui::testing

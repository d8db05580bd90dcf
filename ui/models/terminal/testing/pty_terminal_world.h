#pragma once

// A session root bound to the stand-in core whose terminal 1 runs a real program behind a pty
// (the demo profile's PtyPeer), for the tests against real programs.

#include "ffi.h"
#include "terminal_model.h"

#include <app_harness.h>
#include <control.h>
#include <pty_peer.h>
#include <terminal_polling.h>

#include <memory>

namespace ui::testing {

class PtyTerminalWorld
{
public:
    PtyTerminalWorld()
    {
        fixture.init();
        root.id = "987654321";
    }
    ~PtyTerminalWorld() { stop(); }

    // A new peer running `options`, and a new model for it registered at the root; the caller
    // lays the terminal out and then calls open().
    TerminalModel& start(standin_core::demo::PtyPeer::Options options, terminal::FrameNotifier& frames,
                         terminal::TarnwickTerminal::ClipboardWriter writer)
    {
        stop();
        peer = std::make_unique<standin_core::demo::PtyPeer>(
            [this](std::string json) {
                fixture.scheduler->post(
                    [this, json] { root.routeTerminalResponse(nlohmann::ordered_json::parse(json)); });
            },
            std::move(options));
        peer->install();
        model = std::make_unique<TerminalModel>(root, 1, frames, std::move(writer));
        root.registerTerminalModel(1, *model);
        return *model;
    }
    void open()
    {
        tasks = std::make_unique<TaskSet>();
        tasks->spawn(model->openTerminal());
    }
    void stop()
    {
        peer.reset();
        tasks.reset();
        if (model) {
            root.unregisterTerminalModel(1);
            model.reset();
        }
    }

    std::string screenText() const { return terminal::testing::allLines(model->terminal()); }
    // The core's replies and the scheduler's due work, then `extra`, until the condition holds.
    bool waitFor(const std::function<bool()>& condition, const std::function<void()>& extra = {})
    {
        return terminal::testing::pollUntil(
            [&] {
                standin_core::drain();
                fixture.scheduler->runPending();
                if (extra) {
                    extra();
                }
            },
            condition);
    }

    InstanceFixture fixture;
    std::shared_ptr<FFI> sessionRoot =
        FFI::create(*fixture.instance, bridge::SessionId::parse("00000000-0000-4000-8000-000000000067"));
    FFI& root = *sessionRoot;
    std::unique_ptr<standin_core::demo::PtyPeer> peer;
    std::unique_ptr<TerminalModel> model;
    std::unique_ptr<TaskSet> tasks;
};

} // namespace ui::testing

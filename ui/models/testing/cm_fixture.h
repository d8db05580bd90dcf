/*
 * Sets up an instance and its root so that connection-manager models can be driven by events while
 * their window requests end up as lines in shellLog. A test adds clients with hold(), which builds
 * a record, wraps it as an event, passes it to the server model and runs the scheduler until idle.
 * The results can then be read from the models, shellLog and the core's recorded calls.
 */
#pragma once

// A window-wide root in a window of the given kind, bound to the stand-in core, with the shell
// steps of the connection-manager models recorded instead of taken.

#include <app_harness.h>
#include <cm_shell.h>
#include <ffi.h>
#include <log_capture.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class CmFixture : public InstanceFixture
{
public:
    explicit CmFixture(DesktopType type = DesktopType::cm)
    {
        init(type == DesktopType::cm ? "cm" : "main");
        // Set before the root is created, so code that reads the type during construction sees the
        // right one.
        instance->desktopType = type;
        root = FFI::create(*instance);
        auto& shell = cmShell(*instance);
        // The hooks capture `this`, so the fixture must stay in place while they can be called.
        // The two coroutines finish at once, so a model awaiting them goes straight on.
        shell.showCmWindow = [this]() -> Task<void> {
            shellLog.push_back("showCmWindow");
            co_return;
        };
        shell.hideCmWindow = [this]() -> Task<void> {
            shellLog.push_back("hideCmWindow");
            co_return;
        };
        shell.windowOnTop = [this](std::optional<int> id) {
            // No id is logged as "windowOnTop main", id 3 as "windowOnTop 3".
            shellLog.push_back("windowOnTop " + (id ? std::to_string(*id) : std::string("main")));
        };
        // Forgets the calls made during setup, so tests see just their own.
        core.clearCalls();
    }

    ServerModel& server() { return root->serverModel; }
    ChatModel& chat() { return root->chatModel; }
    CmFileModel& files() { return root->cmFileModel; }
    void run() { scheduler->runUntilIdle(); }

    // A full client record; `changes` overrides keys.
    static nlohmann::ordered_json clientJson(int id, const std::string& peerId, nlohmann::ordered_json changes = {})
    {
        nlohmann::ordered_json json = {{"id", id},
                                       {"authorized", true},
                                       {"is_file_transfer", false},
                                       {"is_view_camera", false},
                                       {"is_terminal", false},
                                       {"port_forward", ""},
                                       {"name", "user" + peerId},
                                       {"avatar", ""},
                                       {"peer_id", peerId},
                                       {"keyboard", true},
                                       {"clipboard", true},
                                       {"audio", true},
                                       {"file", true},
                                       {"restart", true},
                                       {"recording", false},
                                       {"block_input", false},
                                       {"privacy_mode", false},
                                       {"disconnected", false},
                                       {"from_switch", false},
                                       {"in_voice_call", false},
                                       {"incoming_voice_call", false}};
        // The default argument is a null value, not an empty object, and is skipped here.
        // Overrides replace whole top-level values.
        if (changes.is_object()) {
            for (const auto& [key, value] : changes.items()) {
                json[key] = value;
            }
        }
        return json;
    }
    // An "add_connection" or "update_voice_call_state" event.
    static nlohmann::ordered_json clientEvent(const nlohmann::ordered_json& client)
    {
        // The client travels as JSON text inside the event, so it is dumped to a string and not
        // nested as an object.
        return {{"client", client.dump()}};
    }
    // Adds a held client through the event.
    void hold(int id, const std::string& peerId, nlohmann::ordered_json changes = {})
    {
        server().addConnection(clientEvent(clientJson(id, peerId, std::move(changes))));
        // Runs follow-up work, so its effects are in place when hold() returns.
        run();
    }

    LogCapture logs;
    std::shared_ptr<FFI> root;
    std::vector<std::string> shellLog;
};

} // namespace ui::testing

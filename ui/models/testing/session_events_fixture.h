/*
 * Drives a whole session root by its events and reads the outcome back as lines of text. The
 * constructor prepares the instance and the peer's shared states, replaces the shell's handlers
 * and only then starts the root, so whatever the start shows is recorded too. Tests then post
 * events, step the peer or advance the clock, and compare takeShown() with the lines they expect,
 * or callsOf() with the calls that reached the core. The handlers keep a pointer to the fixture,
 * so it must stay where it is while the instance can still call them.
 */
#pragma once

// A started session root of a demo peer ("987654321" unless given) whose shell records what the session's
// event handling would show, close or raise instead of doing it. Events go through the root's
// stream as the core posts them; time is virtual.

#include <app_harness.h>
#include <control.h>
#include <ffi.h>
#include <overlay_host.h>
#include <session_shell.h>
#include <shared_states.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::testing {

class SessionEventsFixture : public InstanceFixture
{
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kPeer = "987654321";

    explicit SessionEventsFixture(DesktopType kind = DesktopType::main, const std::string& peer = kPeer)
    {
        init("main");
        instance->desktopType = kind;
        installRootOverlay(*instance);
        auto& registry = instance->registry();
        initSharedStates(registry, peer);
        ConnectionTypeState::init(registry, peer);
        recordShell();
        EXPECT_TRUE(root->start(peer));
        scheduler->runUntilIdle();
        // Forgets the core calls made by the start, nothing else: lines already in `shown` stay
        // until takeShown() is called.
        core.clearCalls();
    }

    FfiModel& model() { return root->ffiModel; }
    std::string session() const { return root->sessionId.toString(); }
    // Runs what is due now; the clock stays.
    void run()
    {
        scheduler->runPending();
        // An object given to deleteLater() dies only when this event reaches it; without a running
        // event loop the event has to be sent by hand. The null receiver means the events of all
        // objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void advance(std::int64_t ms)
    {
        scheduler->advance(ms);
        // Clears up what the timers left behind, deferred deletions included, before the test
        // looks.
        run();
    }
    // An event on the session's stream, run to its end.
    void post(const Json& event)
    {
        // The last port belongs to the latest start. The assertion only returns from post(): the
        // calling test is marked as failed but goes on.
        auto ports = standin_core::streamPorts("wire_session_start");
        ASSERT_FALSE(ports.empty());
        standin_core::postEvent(ports.back(), event.dump());
        run();
    }
    void msgbox(const std::string& type, const std::string& title, const std::string& text, bool hasRetry = false)
    {
        // The retry flag travels as text, not as a JSON boolean.
        post({{"name", "msgbox"},
              {"type", type},
              {"title", title},
              {"text", text},
              {"link", ""},
              {"hasRetry", hasRetry ? "true" : ""}});
    }
    std::vector<std::string> callsOf(const std::string& method) const
    {
        std::vector<std::string> out;
        for (const auto& call : core.calls()) {
            // The parenthesis ends the name, so asking for "sessionFoo" does not also return the
            // calls of "sessionFooBar".
            if (call.starts_with(method + "(")) {
                out.push_back(call);
            }
        }
        return out;
    }
    // One tick of the session's demo peer, run to its end.
    void step()
    {
        standin_core::stepDemoPeer(session());
        run();
    }
    // What the shell was asked, in order, and forgets it.
    std::vector<std::string> takeShown() { return std::exchange(shown, {}); }

    // The initializer runs before the constructor's body, so the root exists before init() and
    // before the desktop type is set; only its start comes later.
    std::shared_ptr<FFI> root = FFI::create(*instance);
    std::vector<std::string> shown;
    // The boxes themselves, for tests that need more than the line in `shown`. takeShown() does
    // not empty them, so they pile up over the whole test.
    std::vector<SessionMsgBox> boxes;
    std::vector<SessionContentBox> contentBoxes;
    bool acceptLinks = false;
    // What the end-of-connection note answers: true cancels the close.
    bool noteCancels = false;

private:
    void recordShell()
    {
        auto& shell = sessionShell(*instance);
        shell.msgBox = [this](const bridge::SessionId&, OverlayDialogManager&, SessionMsgBox box) {
            // A box with a timeout of 3 ends in " retry 3"; one without a timeout has no such
            // ending. The line is built first because the box is moved away below.
            shown.push_back("msgBox " + box.type + " " + box.title + " " + box.text +
                            (box.reconnectTimeout ? " retry " + std::to_string(*box.reconnectTimeout) : ""));
            boxes.push_back(std::move(box));
        };
        shell.contentBox = [this](OverlayDialogManager&, SessionContentBox box) {
            shown.push_back("box " + box.tag);
            contentBoxes.push_back(std::move(box));
        };
        shell.sessionEndedByPeer = [this](const bridge::SessionId&, OverlayDialogManager&) {
            shown.push_back("session ended");
        };
        shell.loginDialog = [this](LoginPrompt prompt, bridge::SessionId, OverlayDialogManager&) -> Task<void> {
            // Enum values are written as numbers, here and for toasts, so reordering the
            // enumerators changes the lines tests expect.
            shown.push_back("login " + std::to_string(int(prompt)));
            co_return;
        };
        shell.toast = [this](SessionToastKind kind, std::string text, std::int64_t ms) {
            shown.push_back("toast " + std::to_string(int(kind)) + " " + text + " " + std::to_string(ms));
        };
        shell.closeConnection = [this](std::string peerId) -> Task<void> {
            // Nothing is closed: the root lives on, and a test can keep posting events after a
            // recorded close.
            shown.push_back("close " + peerId);
            co_return;
        };
        shell.handleUriLink = [this](std::string link) {
            shown.push_back("link " + link);
            // The caller sees a refused link unless the test sets acceptLinks beforehand.
            return acceptLinks;
        };
        shell.windowOnTop = [this] { shown.push_back("window on top"); };
        shell.closeAllWindows = [this]() -> Task<void> {
            shown.push_back("close all windows");
            co_return;
        };
        shell.connEndNote = [this](std::shared_ptr<FFI>, std::string type, std::string title,
                                   std::string text) -> Task<bool> {
            shown.push_back("note " + type + " " + title + " " + text);
            // Read when the note is asked for, so a test may change the answer between two closes.
            co_return noteCancels;
        };
        shell.elevationBox = [this](const bridge::SessionId&, OverlayDialogManager&, std::string type,
                                    std::string title, std::string text) {
            shown.push_back("elevation " + type + " " + title + " " + text);
        };
        shell.windowsSessions = [this](const bridge::SessionId&, OverlayDialogManager&, std::string sessions) {
            shown.push_back("windows sessions " + sessions);
        };
        shell.screenshot = [this](const bridge::SessionId&, OverlayDialogManager&, std::string msg) {
            shown.push_back("screenshot " + msg);
        };
        shell.printerRequest = [this](bridge::SessionId, OverlayDialogManager&, Json job) -> Task<void> {
            // A job without a path is recorded with nothing after the words; a job that is not a
            // JSON object makes value() throw.
            shown.push_back("print job " + job.value("path", std::string()));
            co_return;
        };
    }
};

} // namespace ui::testing

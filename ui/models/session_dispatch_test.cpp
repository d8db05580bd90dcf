// The session's event dispatch: every name of the table through the root's stream to its
// target, against the stand-in core, with the shell recorded.

#include <fake_clipboard.h>
#include <log_capture.h>
#include <scripted_file_picker.h>
#include <session_file_drop.h>
#include <testing/cm_fixture.h>
#include <testing/session_events_fixture.h>

#include <control.h>
#include <dialog_manager.h>
#include <platform_ffi.h>
#include <ui_log.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <functional>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::CmFixture;
using testing::LogCapture;
using testing::SessionEventsFixture;
using Fixture = SessionEventsFixture;
// The fixture's peer id. The per-peer states in the registry are looked up under it, and it
// appears as 987654321 in the expected log text.
constexpr const char* kPeer = SessionEventsFixture::kPeer;

// Debug lines reach the captured log while it lives.
class DebugLog
{
public:
    // Runs after the member initialisers, so m_before already holds the old level when this raises
    // it.
    DebugLog() { log::setLevel(log::Level::Debug); }
    ~DebugLog() { log::setLevel(m_before); }
    LogCapture logs;

private:
    // Saved by the initialiser on purpose: read after the constructor's setLevel it would be
    // Debug, and the destructor would leave that level on for the tests that follow.
    log::Level m_before = log::level();
};

// Counts what the session root passes to a registered terminal, so a case can tell one delivery
// from none or two.
struct TerminalProbe : TerminalResponseHandler
{
    void handleTerminalResponse(const Json&) override { ++responses; }
    void onReady() override { ++readies; }
    void dispose() override {}
    int responses = 0;
    int readies = 0;
};

// A peer with a single 4 by 2 display. The display list is a JSON text inside the event, hence the
// dump, and current_display is a text too, while the sizes inside a display are numbers.
Json peerInfo()
{
    const Json display = {{"x", 0}, {"y", 0}, {"width", 4}, {"height", 2}};
    return {{"name", "peer_info"},
            {"platform", "Mac OS"},
            {"current_display", "0"},
            {"displays", Json::array({display}).dump()}};
}

// Counts the recorded shell actions by prefix, so a case can name the action and leave out details
// that it does not check.
std::size_t shownWith(const Fixture& f, const std::string& prefix)
{
    return std::size_t(
        std::count_if(f.shown.begin(), f.shown.end(), [&](const std::string& s) { return s.starts_with(prefix); }));
}

// Looks for live widgets by object name under the instance's window, so a toast that has expired
// and been removed no longer counts.
int toastsShown(UiInstance& instance)
{
    return int(instance.window()->findChildren<QWidget*>("toast").size());
}

// A table of events, each posted through the root's stream to a fresh session. Every check returns
// a number and has to give exactly 1, so a target reached twice fails as surely as one not
// reached.
TEST(SessionDispatch, EveryNameReachesItsTargetOnce)
{
    struct Case
    {
        const char* name;
        // Merged with the name into the posted event. Most values are texts even where they stand
        // for numbers or flags, and the handlers convert them.
        Json fields;
        // How many times the target was reached.
        std::function<int(Fixture&, DebugLog&)> reached;
        // Sets up what the event needs to find, such as a held client or a started call. Left
        // empty it tests false and the step is skipped.
        std::function<void(Fixture&)> prepare = {};
    };
    // Builds a check for events whose only trace is a log line. The text is captured by value
    // because the returned function is used long after this call has ended.
    auto logged = [](std::string line) {
        return [line](Fixture&, DebugLog& d) { return int(d.logs.countPrefix(line)); };
    };
    // The session view's share of dropped and offered files, made by the cases that need it.
    std::unique_ptr<SessionFileDrop> drop;
    // The file model's entry points, by what each does with an event of no known job or read.
    auto coreCalls = [](std::string prefix) {
        // A prefix that ends in the opening bracket matches one core function only, not others
        // whose names merely start alike.
        return [prefix](Fixture&, DebugLog&) {
            const auto calls = standin_core::formattedCalls();
            return int(
                std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
        };
    };
    // Gives the model client 1 before the event. Removal and voice call updates act only on a
    // client already held, so without it there would be nothing to see.
    auto addClient = [](Fixture& f) {
        f.root->serverModel.addConnection(CmFixture::clientEvent(CmFixture::clientJson(1, "111")));
    };
    const Case cases[] = {
        {"msgbox",
         {{"type", "error"}, {"title", "Connection Error"}, {"text", "Connection refused"}},
         [](Fixture& f, DebugLog&) { return int(shownWith(f, "msgBox error")); }},
        {"toast", {{"text", "Copied"}}, [](Fixture& f, DebugLog&) { return int(shownWith(f, "toast ")); }},
        {"set_multiple_windows_session",
         {{"windows_sessions", "[]"}},
         [](Fixture& f, DebugLog&) { return int(shownWith(f, "windows sessions []")); }},
        {"peer_info", peerInfo(), [](Fixture& f, DebugLog&) { return int(f.model().pi().isSet.get()); }},
        {"sync_peer_info",
         {{"displays", "[]"}},
         [](Fixture& f, DebugLog&) { return int(shownWith(f, "msgBox nocancel-error Prompt No Displays")); }},
        {"sync_platform_additions",
         {{"platform_additions", "{}"}},
         [](Fixture& f, DebugLog&) {
             // The additions are kept as the raw text that came in. Reading with a default makes a
             // missing key a plain mismatch instead of an exception.
             return int(f.model().cachedPeerData.peerInfo.value("platform_additions", "") == "{}");
         }},
        {"connection_ready",
         {{"secure", "true"}, {"direct", "false"}, {"stream_type", "TCP"}},
         [](Fixture& f, DebugLog&) {
             return int(ConnectionTypeState::find(f.instance->registry(), kPeer)->streamType.get() == "TCP");
         }},
        {"switch_display",
         {{"display", "0"}, {"width", "8"}, {"height", "6"}, {"resolutions", "[]"}},
         [](Fixture& f, DebugLog&) { return int(f.model().pi().displays[0].width == 8); },
         [](Fixture& f) { f.post(peerInfo()); }},
        {"cursor_data",
         {{"id", "7"}, {"width", "1"}, {"height", "1"}, {"colors", {1, 2, 3, 4}}},
         [](Fixture& f, DebugLog&) {
             // Two effects are needed: the new cursor became the current one and its image went
             // into the cache. With another current id the result is 0.
             return f.root->cursorModel.id == "7" ? int(f.root->cursorModel.cachedImages.count("7")) : 0;
         }},
        {"cursor_id", {{"id", "8"}}, logged("WARNING: updateCursorId 8, cache is null")},
        {"cursor_position",
         {{"x", "1"}, {"y", "2"}},
         [](Fixture& f, DebugLog&) { return int(f.root->cursorModel.offset() == QPointF(1, 2)); }},
        {"clipboard",
         {{"content", "copied text"}},
         [](Fixture& f, DebugLog&) {
             // The cast holds because the loop below registers a FakeClipboard for every case.
             // Returning the number of writes makes a text written twice fail.
             auto& fake = static_cast<testing::FakeClipboard&>(clipboard(*f.instance));
             return fake.text() == "copied text" ? fake.writes : 0;
         }},
        {"permission",
         {{"audio", "false"}},
         [](Fixture& f, DebugLog&) { return int(f.model().permissions.at("audio") == false); }},
        {"chat_client_mode",
         {{"text", "hello"}},
         [](Fixture& f, DebugLog&) { return int(f.root->chatModel.keys().size()); }},
        {"chat_server_mode",
         {{"id", "5"}, {"text", "hello"}},
         [](Fixture& f, DebugLog&) { return int(f.root->chatModel.keys().size()); },
         [](Fixture& f) {
             // A server-side message belongs to a connection, so client 5 has to be held first.
             // The event then names it by the text "5".
             f.root->serverModel.addConnection(CmFixture::clientEvent(CmFixture::clientJson(5, "111")));
         }},
        {"terminal_response",
         {{"terminal_id", 3}, {"type", "data"}},
         // Counted by the probe below.
         [](Fixture&, DebugLog&) { return 1; }},
        {"file_dir", {{"value", "{}"}, {"is_local", "true"}}, logged("tryCompleteJob err: ")},
        {"empty_dirs", {{"value", "{}"}, {"is_local", "true"}}, logged("tryCompleteJob err: ")},
        {"job_progress", {{"id", "x"}}, logged("Failed to tryUpdateJobProgress, evt: ")},
        // A done job re-reads both panes.
        {"job_done", {{"id", "1"}}, coreCalls("sessionReadLocalDirSync(")},
        {"job_error", {{"id", "1"}, {"err", ""}}, logged("jobError ")},
        {"override_file_confirm", {{"id", "1"}}, logged("Ignore stale override confirm event: ")},
        {"load_last_job", {{"value", "{}"}}, logged("load last job: ")},
        {"update_folder_files", {{"id", "1"}}, logged("Failed to update folder files, evt: ")},
        {"add_connection", CmFixture::clientEvent(CmFixture::clientJson(1, "111")),
         [](Fixture& f, DebugLog&) { return int(f.root->serverModel.clients.size()); }},
        {"on_client_remove",
         {{"id", "1"}, {"close", "true"}},
         [](Fixture& f, DebugLog&) { return int(f.root->serverModel.clients.empty()); },
         addClient},
        {"update_quality_status",
         {{"speed", "2.1MB/s"}},
         [](Fixture& f, DebugLog&) { return int(f.root->qualityMonitorModel.data.speed == "2.1MB/s"); }},
        {"update_block_input_state",
         {{"input_state", "on"}},
         [](Fixture& f, DebugLog&) { return int(BlockInputState::find(f.instance->registry(), kPeer)->get()); }},
        {"update_privacy_mode", Json::object(),
         [](Fixture& f, DebugLog&) {
             // The event carries no fields of its own; the new state comes from the core's options
             // set in the preparation below.
             return int(PrivacyModeState::find(f.instance->registry(), kPeer)->get() == "privacy_mode_impl_virtual");
         },
         [](Fixture& f) {
             // The toggle says that privacy mode is on and the second option says which
             // implementation; the registry state ends up holding the implementation's key.
             f.core.setOption("toggle," + f.session(), "privacy-mode", "Y");
             f.core.setOption("session," + f.session(), "privacy-mode-impl-key", "privacy_mode_impl_virtual");
         }},
        {"show_elevation",
         {{"show", "true"}},
         [](Fixture& f, DebugLog&) { return int(f.root->serverModel.showElevation); }},
        {"cancel_msgbox",
         {{"tag", "one"}},
         [](Fixture& f, DebugLog&) { return int(!f.root->dialogManager().existing(f.session() + "-one")); },
         [](Fixture& f) {
             (void)f.root->dialogManager().show<bool>([](DialogContext<bool>&) { return new QWidget; },
                                                      f.session() + "-one");
         }},
        {"switch_back",
         {{"peer_id", "123"}},
         [](Fixture& f, DebugLog&) { return int(f.callsOf("sessionSwitchSides").size() * shownWith(f, "close 123")); }},
        {"portable_service_running",
         {{"running", "true"}},
         [](Fixture& f, DebugLog&) { return int(f.root->elevationModel.running); }},
        {"on_url_scheme_received",
         {{"url", "https://example.net"}},
         [](Fixture& f, DebugLog&) { return int(shownWith(f, "window on top")); }},
        {"on_voice_call_waiting", Json::object(),
         [](Fixture& f, DebugLog&) {
             return int(f.root->chatModel.voiceCallStatus.get() == VoiceCallStatus::waitingForResponse);
         }},
        {"on_voice_call_started", Json::object(),
         [](Fixture& f, DebugLog&) {
             return int(f.root->chatModel.voiceCallStatus.get() == VoiceCallStatus::connected);
         }},
        {"on_voice_call_closed",
         {{"reason", "ended"}},
         [](Fixture& f, DebugLog&) {
             // A call is started in the preparation, so notStarted here is the work of the event
             // and not just a value left from the beginning.
             return int(f.root->chatModel.voiceCallStatus.get() == VoiceCallStatus::notStarted);
         },
         [](Fixture& f) { f.root->chatModel.onVoiceCallStarted(); }},
        {"on_voice_call_incoming", Json::object(),
         [](Fixture& f, DebugLog&) {
             // The chat model is set up as the connection manager's before the event, since that
             // is the side a call comes in on.
             return int(f.root->chatModel.voiceCallStatus.get() == VoiceCallStatus::incoming);
         },
         [](Fixture& f) { f.root->chatModel.isConnManager = true; }},
        {"update_voice_call_state", CmFixture::clientEvent(CmFixture::clientJson(1, "111", {{"in_voice_call", true}})),
         [](Fixture& f, DebugLog&) {
             // The emptiness check comes first, so a client that was not added fails the case
             // instead of indexing into an empty list.
             return int(!f.root->serverModel.clients.empty() && f.root->serverModel.clients[0].inVoiceCall);
         },
         addClient},
        {"fingerprint",
         {{"fingerprint", "ab:cd"}},
         [](Fixture& f, DebugLog&) {
             return int(FingerprintState::find(f.instance->registry(), kPeer)->get() == "ab:cd");
         }},
        {"sync_peer_hash_password_to_personal_ab",
         {{"id", "123"}, {"hash", "h"}},
         // The window-wide root's address books save their cache after the change.
         [](Fixture& f, DebugLog&) { return int(f.callsOf("mainSaveAb").size()); }},
        {"cm_file_transfer_log", {{"transfer", 5}}, logged("onFileTransferLog: \"transfer\" is not a text")},
        {"cm_choose_drop_folder",
         {{"id", "4"}, {"names", {"a.txt"}}},
         [](Fixture& f, DebugLog&) {
             // The whole list is compared: exactly one reply, for id 4, and it is sent even though
             // the picker gave no folder, so the folder argument is empty.
             return int(f.callsOf("cmDropFolderChosen") == std::vector<std::string>{"cmDropFolderChosen(4, )"});
         },
         [](Fixture& f) {
             // Put in the registry before the event, so the handler gets a scripted picker and the
             // case does not stop at a real file dialog.
             f.instance->registry().put<FilePicker>("", std::make_shared<testing::ScriptedFilePicker>(), true);
         }},
        {"file_drop_target",
         {{"dir", "/Users/demo"}},
         [&drop](Fixture&, DebugLog&) { return int(drop->pending().empty()); },
         [&drop](Fixture& f) {
             // Kept in the variable outside the table because it has to outlive this function and
             // still be there when the event arrives.
             drop = std::make_unique<SessionFileDrop>(f.root);
             drop->drop({"/no/such/file"});
         }},
        {"file_offer",
         {{"files", R"([{"name": "a.txt"}])"}},
         [](Fixture& f, DebugLog&) { return int(f.callsOf("mainPlaySound").size()); },
         [&drop](Fixture& f) { drop = std::make_unique<SessionFileDrop>(f.root); }},
        {"sync_peer_option",
         {{"k", "view-only"}, {"v", "true"}},
         [](Fixture& f, DebugLog&) { return int(f.model().viewOnly); },
         [](Fixture& f) { f.model().pi().version = "1.3.0"; }},
        {"follow_current_display",
         {{"display_idx", "1"}},
         [](Fixture& f, DebugLog&) {
             // The display index is kept in two places, the model's peer info and the per-peer
             // registry state. Both have to follow the event, whose index is the text "1".
             return int(f.model().pi().currentDisplay == 1 &&
                        CurrentDisplayState::find(f.instance->registry(), kPeer)->get() == 1);
         }},
        {"use_texture_render",
         {{"v", "Y"}},
         [](Fixture& f, DebugLog&) { return int(f.root->imageModel.useTextureRender()); }},
        {"record_status",
         {{"start", "true"}},
         [](Fixture& f, DebugLog&) { return int(f.root->recordingModel.recording); }},
        {"printer_request",
         {{"id", "1"}, {"path", "/tmp/job.pdf"}},
         [](Fixture& f, DebugLog&) { return int(shownWith(f, "print job /tmp/job.pdf")); }},
        {"screenshot", {{"msg", ""}}, [](Fixture& f, DebugLog&) { return int(shownWith(f, "screenshot ")); }},
        {"exit_relative_mouse_mode", Json::object(),
         [](Fixture& f, DebugLog&) { return int(f.callsOf("sessionInputKey").size() / 8); },
         [](Fixture& f) { f.root->inputModel.relativeMouseModeEnabled.set(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A second root, registered as the window-wide one. Events about address books go to this
        // root and not to the session's own.
        f.instance->registry().put<FFI>("", FFI::create(*f.instance), true);
        f.instance->registry().put<Clipboard>("", std::make_shared<testing::FakeClipboard>(), true);
        TerminalProbe terminal;
        f.root->registerTerminalModel(3, terminal);
        if (c.prepare) {
            c.prepare(f);
            // Lets tasks started by the preparation finish, so they cannot be taken for effects of
            // the event.
            f.run();
        }
        // Created only after the preparation, so log lines from the set-up are not counted as the
        // event's.
        DebugLog debug;
        Json event = {{"name", c.name}};
        event.update(c.fields);
        f.post(event);
        // The probe lives in this loop and is out of reach of the table's functions, so this one
        // event is checked here by its count.
        if (std::string(c.name) == "terminal_response") {
            EXPECT_EQ(terminal.responses, 1);
        } else {
            EXPECT_EQ(c.reached(f, debug), 1);
        }
        // Reaching the target is not enough: the handler must not have thrown, and the name must
        // not have fallen through to the branch for unknown events.
        EXPECT_EQ(debug.logs.countPrefix("Failed to handle session event"), 0u);
        EXPECT_EQ(debug.logs.countPrefix("Event is not handled in the fixed branch"), 0u);
        // Declared outside the loop but tied to this case's root, so it has to go before the
        // fixture is destroyed at the end of the turn.
        drop.reset();
    }
}

TEST(SessionDispatch, UnknownMissingAndIgnoredNamesOnlyLog)
{
    Fixture f;
    DebugLog debug;
    f.post({{"name", "no_such_event"}, {"x", "1"}});
    f.post({{"x", "1"}});
    f.post({{"name", "selected_files"}});
    f.post({{"name", "send_emptry_dirs"}});
    // Four events but two lines: an unknown name and a missing one are logged, the latter as null,
    // while the last two names are known and dropped without a word even at debug level.
    EXPECT_EQ(debug.logs.texts(), (std::vector<std::string>{"Event is not handled in the fixed branch: no_such_event",
                                                            "Event is not handled in the fixed branch: null"}));
    EXPECT_TRUE(f.shown.empty());
    EXPECT_TRUE(f.core.calls().empty());
}

// A permission event updates the model's map and, for the keyboard, also the registry state that
// other parts of the window watch. The two have to agree after each event.
TEST(SessionDispatch, PermissionsAndTheKeyboardRegistry)
{
    Fixture f;
    auto keyboard = KeyboardEnabledState::find(f.instance->registry(), kPeer);
    f.post({{"name", "permission"}, {"keyboard", "false"}, {"clipboard", "true"}});
    EXPECT_EQ(f.model().permissions, (std::map<std::string, bool>{{"clipboard", true}, {"keyboard", false}}));
    EXPECT_FALSE(f.model().keyboard());
    EXPECT_FALSE(keyboard->get());
    f.post({{"name", "permission"}, {"keyboard", "true"}});
    EXPECT_TRUE(f.model().keyboard());
    EXPECT_TRUE(keyboard->get());
    // The second event named only the keyboard, yet clipboard is still there: events are merged
    // into the map and do not replace it.
    EXPECT_EQ(f.root->permissions.size(), 2u);

    // The registry entry is expected in a remote-desktop session: without it the event fails.
    KeyboardEnabledState::remove(f.instance->registry(), kPeer);
    LogCapture logs;
    f.post({{"name", "permission"}, {"audio", "false"}});
    EXPECT_EQ(logs.countPrefix("Failed to handle session event permission: no keyboard state for 987654321"), 1u);
}

// What counts is the step from allowed to withdrawn. Only that step ends the relative mode and
// tells the user.
TEST(SessionDispatch, KeyboardWithdrawnSwitchesRelativeModeOffOnce)
{
    Fixture f;
    f.root->inputModel.relativeMouseModeEnabled.set(true);
    f.post({{"name", "permission"}, {"keyboard", "false"}});
    EXPECT_FALSE(f.root->inputModel.relativeMouseModeEnabled.get());
    EXPECT_EQ(toastsShown(*f.instance), 1);
    // The first toast has to be gone before the next steps, or their expected count of 0 would be
    // spoilt by it. That is why the check after it stops the test on failure.
    f.advance(3000);
    ASSERT_EQ(toastsShown(*f.instance), 0);
    // Nothing changes with this event, as the keyboard is already withdrawn, so no second toast
    // may appear.
    f.post({{"name", "permission"}, {"keyboard", "false"}});
    EXPECT_EQ(toastsShown(*f.instance), 0);
    // Withdrawn again while the mode is on but keyboard was already gone: nothing either.
    f.root->inputModel.relativeMouseModeEnabled.set(true);
    f.post({{"name", "permission"}, {"keyboard", "false"}});
    EXPECT_TRUE(f.root->inputModel.relativeMouseModeEnabled.get());
    EXPECT_EQ(toastsShown(*f.instance), 0);
}

TEST(SessionDispatch, ToastsTheirDurationAndLoadingForm)
{
    Fixture f;
    f.post({{"name", "toast"}, {"text", "Copied"}});
    f.post({{"name", "toast"}, {"type", "custom-error"}, {"text", "Failed"}, {"dur_msec", 500}});
    f.post({{"name", "toast"}, {"text", ""}, {"dur_msec", "4000"}});
    // Recorded as kind, text and milliseconds. Without a duration 2000 is used; 500 came as a
    // number and "4000" as a text, and both are accepted. An empty text gives kind 0, which leaves
    // two spaces in a row.
    EXPECT_EQ(f.takeShown(), (std::vector<std::string>{"toast 2 Copied 2000", "toast 1 Failed 500", "toast 0  4000"}));
}

TEST(SessionDispatch, ConnectionReadyWithoutStreamTypeClearsAPendingRestart)
{
    Fixture f;
    // A restart message starts the reconnect timer. The assertion after it makes sure there is a
    // pending restart for the next event to clear.
    f.msgbox("restarting", "Restarting remote device", "remote_restarting_tip");
    ASSERT_TRUE(f.model().restartReconnectTimer.active());
    f.post({{"name", "connection_ready"}, {"secure", "true"}, {"direct", "yes"}});
    auto type = ConnectionTypeState::find(f.instance->registry(), kPeer);
    EXPECT_EQ(type->streamType.get(), "");
    EXPECT_EQ(type->secure.get(), "secure");
    // Only the text "true" means direct, so "yes" counts as a relayed connection. A missing stream
    // type is stored as an empty text instead of failing the event.
    EXPECT_EQ(type->direct.get(), "_relay");
    EXPECT_EQ(f.model().cachedPeerData.streamType, "");
    EXPECT_FALSE(f.model().restartReconnectTimer.active());
}

// Closing the window before the sides were switched could cut the request off, so the close has to
// wait for the core's answer.
TEST(SessionDispatch, SwitchBackClosesOnlyAfterTheCoreAnswered)
{
    Fixture f;
    // With manual replies the call stays open until the test answers it, which makes the moment
    // between request and answer visible.
    standin_core::setReplyMode("wire_session_switch_sides", standin_core::ReplyMode::Manual);
    f.post({{"name", "switch_back"}, {"peer_id", "555444333"}});
    EXPECT_TRUE(f.shown.empty());
    const auto held = standin_core::heldPorts("wire_session_switch_sides");
    ASSERT_EQ(held.size(), 1u);
    // Only now does the waiting handler go on. The answer's value does not matter, just that it
    // arrived.
    standin_core::postValue(held[0], standin_core::CoreValue::null());
    f.run();
    EXPECT_EQ(f.takeShown(), std::vector<std::string>{"close 555444333"});
}

// Three outcomes for a link: the word close, here with spaces around it that are trimmed, closes
// all windows; a link nobody takes raises this window; an accepted one does neither.
TEST(SessionDispatch, LinksCloseAllWindowsOrRaiseThisOne)
{
    Fixture f;
    f.post({{"name", "on_url_scheme_received"}, {"url", " close "}});
    EXPECT_EQ(f.takeShown(), std::vector<std::string>{"close all windows"});
    // The prefix is asked from the core and not written out, so the test follows whatever scheme
    // the core uses. The result may be empty, hence the check before it is dereferenced.
    const auto prefix = callCore(*f.instance, [](auto& core) { return core.mainUriPrefixSync(); });
    ASSERT_TRUE(prefix && !prefix->empty());
    const std::string link = *prefix + "connection/new/123456789";
    f.post({{"name", "on_url_scheme_received"}, {"url", link}});
    EXPECT_EQ(f.takeShown(), (std::vector<std::string>{"link " + link, "window on top"}));
    // The shell now reports the link as handled, so the window is no longer raised after it.
    f.acceptLinks = true;
    f.post({{"name", "on_url_scheme_received"}, {"url", link}});
    EXPECT_EQ(f.takeShown(), std::vector<std::string>{"link " + link});
}

// Some events only matter in certain kinds of window. Elsewhere they have to pass without any
// effect.
TEST(SessionDispatch, WindowKindsThatIgnoreTheirEvents)
{
    {
        SCOPED_TRACE("the hash password outside the main window, and without both fields");
        Fixture remote(DesktopType::remote);
        // The window-wide root is there in both halves, so the missing save is due to the window's
        // kind or the incomplete event and not to a root that could not be found.
        remote.instance->registry().put<FFI>("", FFI::create(*remote.instance), true);
        remote.post({{"name", "sync_peer_hash_password_to_personal_ab"}, {"id", "1"}, {"hash", "h"}});
        EXPECT_TRUE(remote.callsOf("mainSaveAb").empty());
        Fixture main;
        main.instance->registry().put<FFI>("", FFI::create(*main.instance), true);
        main.post({{"name", "sync_peer_hash_password_to_personal_ab"}, {"id", "1"}});
        EXPECT_TRUE(main.callsOf("mainSaveAb").empty());
    }
    {
        SCOPED_TRACE("the recording status in a file-transfer window");
        Fixture files(DesktopType::fileTransfer);
        files.post({{"name", "record_status"}, {"start", "true"}});
        EXPECT_FALSE(files.root->recordingModel.recording);
        // The counterpart in a camera window shows that the same event does work where recording
        // applies.
        Fixture camera(DesktopType::viewCamera);
        camera.post({{"name", "record_status"}, {"start", "true"}});
        EXPECT_TRUE(camera.root->recordingModel.recording);
    }
}

// The fields are checked before anything is stored, so one bad field rejects its whole event but
// neither the events after it nor the stream.
TEST(SessionDispatch, AWrongTypedFieldFailsOnlyItsEvent)
{
    Fixture f;
    LogCapture logs;
    // The keyboard value is well formed and comes first, yet it must not be applied, because audio
    // is a JSON boolean where a text is needed.
    f.post({{"name", "permission"}, {"keyboard", "false"}, {"audio", false}});
    f.post({{"name", "toast"}, {"text", "Copied"}, {"dur_msec", "soon"}});
    f.post({{"name", "connection_ready"}, {"secure", true}});
    f.post({{"name", "fingerprint"}, {"fingerprint", 5}});
    EXPECT_EQ(logs.countPrefix("Failed to handle session event permission: permission \"audio\" is not a text"), 1u);
    EXPECT_EQ(logs.countPrefix("Failed to handle session event toast: "), 1u);
    EXPECT_EQ(logs.countPrefix("Failed to handle session event connection_ready: field \"secure\" is not a text"), 1u);
    EXPECT_EQ(logs.countPrefix("Failed to handle session event fingerprint: field \"fingerprint\" is not a text"), 1u);
    EXPECT_EQ(FingerprintState::find(f.instance->registry(), kPeer)->get(), "");
    // Nothing of a failed event was applied, and the stream goes on.
    EXPECT_TRUE(f.model().permissions.empty());
    EXPECT_TRUE(f.shown.empty());
    f.post({{"name", "toast"}, {"text", "Copied"}});
    EXPECT_EQ(f.takeShown(), std::vector<std::string>{"toast 2 Copied 2000"});
}

// Uses the model alone, with no session root around it. Its own state still follows the events,
// while anything that has to go through the root to the shell is dropped.
TEST(SessionDispatch, WithoutItsRootOnlyTheModelChanges)
{
    testing::InstanceFixture fixture;
    fixture.init("main");
    FfiModel model(*fixture.instance, bridge::SessionId::randomV4());
    std::vector<std::string> shown;
    sessionShell(*fixture.instance).msgBox = [&](auto&, auto&, SessionMsgBox box) { shown.push_back(box.type); };
    // The listener is a function that returns a task for each event, so nothing is handled until
    // that task is spawned and the scheduler has run.
    auto dispatch = model.startEventListener(model.sessionId, kPeer);
    fixture.instance->spawn(dispatch({{"name", "permission"}, {"keyboard", "false"}}));
    fixture.instance->spawn(dispatch({{"name", "msgbox"}, {"type", "error"}, {"title", "Connection Error"}}));
    fixture.instance->spawn(
        dispatch({{"name", "cursor_data"}, {"id", "1"}, {"width", "1"}, {"height", "1"}, {"colors", {0, 0, 0, 0}}}));
    fixture.scheduler->runUntilIdle();
    EXPECT_FALSE(model.keyboard());
    // The cursor image is kept in the cached peer data even though there is no cursor model here
    // to show it.
    EXPECT_EQ(model.cachedPeerData.cursorDataList.size(), 1u);
    EXPECT_TRUE(shown.empty());
}

TEST(SessionDispatch, TheFallbackOfGlobalEventsIsTheLastInstalled)
{
    Fixture f;
    auto other = FFI::create(*f.instance);
    f.model().updateEventListener(f.root->sessionId, kPeer);
    // Installed second, so this model becomes the receiver of events that come over the global
    // stream and belong to no session.
    other->ffiModel.updateEventListener(other->sessionId, "");
    f.core.postText("main", Json{{"name", "permission"}, {"audio", "false"}}.dump());
    f.run();
    EXPECT_TRUE(f.model().permissions.empty());
    // Reading with at() would throw if the event had not arrived, so this proves both the delivery
    // and the value.
    EXPECT_FALSE(other->ffiModel.permissions.at("audio"));
}

TEST(SessionDispatch, DebugLinesHoldNoSecret)
{
    Fixture f;
    DebugLog debug;
    f.post({{"name", "sync_peer_option"}, {"k", "password"}, {"password", "hunter2"}});
    EXPECT_FALSE(debug.logs.mentions("hunter2"));
    // The line itself has to be there; otherwise the check above would pass simply because nothing
    // had been logged.
    EXPECT_EQ(debug.logs.countPrefix("_handleSyncPeerOption "), 1u);
}

} // namespace
} // namespace ui

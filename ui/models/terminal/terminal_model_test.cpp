/*
 * Feeds a terminal model hand-made core events and checks the calls it makes, its log lines, the
 * clipboard and the text on screen. Events go in through the root, which routes them by
 * terminal_id, and settle() then runs whatever became due. The clock moves only when a test
 * advances the scheduler, so time-outs can be checked to the millisecond. Two gates shape most
 * cases: output is held until layout() has given a size and a frame, and typed input is held until
 * an opened event succeeds. The order in which a test passes these gates decides which path it
 * covers.
 */
#include "ffi.h"
#include "terminal_model.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <manual_frame_notifier.h>

#include <gtest/gtest.h>

#include <QByteArray>

namespace ui {
namespace {

using nlohmann::ordered_json;

std::string base64(std::string_view bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

// Members are declared in order of dependence: the root needs the instance, and the model takes
// the root and the frame notifier by reference.
class TerminalModelTest : public ::testing::Test
{
protected:
    TerminalModelTest()
    {
        fixture.init();
        root.id = "123456789";
        model = std::make_unique<TerminalModel>(root, 1, frames, [this](QString text) -> Task<bool> {
            clipboard.push_back(text);
            co_return true;
        });
        root.registerTerminalModel(1, *model);
    }
    ~TerminalModelTest() override
    {
        // Spawned tasks are coroutines of the model, so they are closed while it still exists.
        tasks.close();
        model.reset();
    }

    // What the core posted and what that made due, without moving the clock.
    void settle()
    {
        // One round may not be enough: a drained reply can resume a coroutine that calls the core
        // again, and that reply needs another drain. The fixed count keeps the loop finite even
        // when a reply is never given.
        for (int round = 0; round < 4; ++round) {
            standin_core::drain();
            fixture.scheduler->runPending();
        }
    }
    void event(ordered_json e)
    {
        e["name"] = "terminal_response";
        // Tests speak to terminal 1 unless they name another, as the check for a foreign
        // terminal's event does with 2.
        if (!e.contains("terminal_id")) {
            e["terminal_id"] = 1;
        }
        root.routeTerminalResponse(e);
        settle();
    }
    void data(std::string_view bytes) { event({{"type", "data"}, {"data", base64(bytes)}}); }
    void opened(ordered_json extra = ordered_json::object())
    {
        ordered_json e = {{"type", "opened"}, {"success", true}};
        // Keys in `extra` replace the defaults, so {"success", "TRUE"} overrides the boolean.
        e.update(extra);
        event(e);
    }
    void layout(int columns = 80, int rows = 24)
    {
        model->terminal().resize(columns, rows, 8, 16);
        // The size alone does not make the view ready; the frame after it does, and that flushes
        // held output.
        frames.drawFrame();
        settle();
    }
    // The texts sent as terminal input, in call order.
    std::vector<std::string> sentInput()
    {
        std::vector<std::string> out;
        for (const auto& call : standin_core::calls()) {
            if (call.symbol == "wire_session_send_terminal_input") {
                out.push_back(call.arguments.at(2).bytes);
            }
        }
        return out;
    }
    std::vector<std::string> callsOf(std::string_view method)
    {
        std::vector<std::string> out;
        for (const auto& call : standin_core::formattedCalls()) {
            // This is a prefix match on the formatted call, so a longer method name with the same
            // beginning would be counted too.
            if (call.starts_with(method)) {
                out.push_back(call);
            }
        }
        return out;
    }
    std::string screenText()
    {
        std::string out;
        auto& t = model->terminal();
        for (int i = 0; i < t.lineCount(); ++i) {
            const auto text = t.line(i).text();
            // Blank rows are left out, so expected texts list only the rows with content. A
            // wrapped line is split by newlines here.
            if (!text.empty()) {
                out += text + "\n";
            }
        }
        return out;
    }

    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> sessionRoot =
        FFI::create(*fixture.instance, bridge::SessionId::parse("00000000-0000-4000-8000-000000000066"));
    FFI& root = *sessionRoot;
    terminal::testing::ManualFrameNotifier frames;
    std::vector<QString> clipboard;
    testing::LogCapture logs;
    std::unique_ptr<TerminalModel> model;
    TaskSet tasks;
};

TEST_F(TerminalModelTest, OpenBeforeTheFirstLayoutAsksFor24By80)
{
    tasks.spawn(model->openTerminal());
    settle();
    // The core takes rows before columns, the reverse of layout() and resize().
    EXPECT_EQ(callsOf("sessionOpenTerminal"),
              (std::vector<std::string>{"sessionOpenTerminal(00000000-0000-4000-8000-000000000066, 1, 24, 80)"}));
    EXPECT_EQ(logs.count("[TerminalModel] sessionOpenTerminal called successfully"), 1u);
    // Open already: a second open without force asks nothing.
    opened();
    tasks.spawn(model->openTerminal());
    settle();
    EXPECT_EQ(callsOf("sessionOpenTerminal").size(), 1u);
}

TEST_F(TerminalModelTest, TheOpenTimeOutIsWrittenIntoTheTerminal)
{
    // With no reply ever coming, only the clock can end the call: nothing is logged at 4999 ms,
    // and the error appears at 5000.
    standin_core::setReplyMode("wire_session_open_terminal", standin_core::ReplyMode::Never);
    tasks.spawn(model->openTerminal());
    settle();
    fixture.scheduler->advance(4999);
    EXPECT_EQ(logs.countPrefix("[TerminalModel] Error calling sessionOpenTerminal"), 0u);
    fixture.scheduler->advance(1);
    settle();
    EXPECT_EQ(logs.count("[TerminalModel] Error calling sessionOpenTerminal: sessionOpenTerminal timed out after 5 "
                         "seconds"),
              1u);
    // The message was written while the view was not ready, so it has to survive in the held
    // output until this layout.
    layout();
    EXPECT_EQ(screenText(), "Failed to open terminal: Connection timeout\n");
}

TEST_F(TerminalModelTest, OutputIsHeldUntilTheViewIsReadyAndCapped)
{
    // 10,000 units: the last 8192 are held.
    data(std::string(1808, 'a') + std::string(8192, 'b'));
    EXPECT_EQ(model->heldOutputLength(), 8192);
    // A size without a frame is not ready yet.
    model->terminal().resize(80, 24, 8, 16);
    EXPECT_FALSE(model->viewReady());
    frames.drawFrame();
    EXPECT_TRUE(model->viewReady());
    EXPECT_EQ(logs.count("[TerminalModel] Flushing 8192 buffered chars (1 chunks)"), 1u);
    const std::string text = screenText();
    // Letters are counted because wrapping at 80 columns breaks the run with newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'b'), 8192);
    EXPECT_EQ(std::count(text.begin(), text.end(), 'a'), 0);
}

TEST_F(TerminalModelTest, HeldChunksDropTheOldestAndNeverHalfACharacter)
{
    data(std::string(5000, 'a'));
    data(std::string(4000, 'b'));
    // 5000 and 4000 make 9000, over the limit of 8192. The oldest chunk is dropped whole and not
    // trimmed, which leaves 4000.
    EXPECT_EQ(model->heldOutputLength(), 4000);

    // The cut falls inside a surrogate pair: its low half goes too.
    data(std::string(1807, 'c') + "\xf0\x9f\x98\x80" + std::string(10000 - 1809, 'd'));
    // The chunk has 1807 + 2 + 8191 = 10000 UTF-16 units, so 1808 must go to reach 8192. That
    // removes the 'c' run and the high surrogate; dropping the stranded low one leaves 8191.
    EXPECT_EQ(model->heldOutputLength(), 8191);
    layout();
    EXPECT_EQ(logs.count("[TerminalModel] Flushing 8191 buffered chars (1 chunks)"), 1u);
    EXPECT_EQ(screenText().find("\xef\xbf\xbd"), std::string::npos);
}

TEST_F(TerminalModelTest, ReplayedOutputSendsNoAnswers)
{
    layout();
    opened({{"message", "Reconnected to existing terminal with pending output"}});
    // This sequence asks the terminal to identify itself. In replayed output the question is old,
    // and an answer would reach the shell as typed input. The reconnect message marks just the
    // next data event as replay, so the same question is answered the second time.
    data("\x1b[c");
    EXPECT_TRUE(sentInput().empty());
    data("\x1b[c");
    EXPECT_EQ(sentInput(), (std::vector<std::string>{"\x1b[?1;2c"}));

    opened({{"replay_terminal_output", true}});
    // A replay mark waits for an event that carries data.
    event({{"type", "data"}});
    data("\x1b[6n");
    // The cursor position query went unanswered: the one entry is still the earlier reply. Had the
    // event without data used up the mark, there would be two.
    EXPECT_EQ(sentInput().size(), 1u);
}

TEST_F(TerminalModelTest, KeysTypedBeforeOpenedAndDuringTheFlushArriveInOrder)
{
    layout();
    model->terminal().sendText(U"ab");
    settle();
    EXPECT_TRUE(sentInput().empty());
    // Replies are held until the test posts them, which freezes the flush with "a" in flight.
    standin_core::setReplyMode("wire_session_send_terminal_input", standin_core::ReplyMode::Manual);
    opened();
    EXPECT_EQ(sentInput(), (std::vector<std::string>{"a"}));
    // Typed while "a" is being handed over: it waits behind "b".
    model->terminal().sendText(U"c");
    settle();
    // Each pass answers the send in progress and so lets the next one out: "a", then "b", then
    // "c".
    for (int k = 0; k < 3; ++k) {
        for (auto port : standin_core::heldPorts("wire_session_send_terminal_input")) {
            standin_core::postValue(port, standin_core::CoreValue{});
        }
        settle();
    }
    EXPECT_EQ(sentInput(), (std::vector<std::string>{"a", "b", "c"}));
    // Afterwards input goes straight to the core.
    model->terminal().sendText(U"d");
    settle();
    EXPECT_EQ(sentInput().back(), "d");
}

TEST_F(TerminalModelTest, FieldReaders)
{
    struct Case
    {
        ordered_json event;
        std::int64_t id;
        const char* log;
    };
    // An id may be an int or a numeric string. Anything else gives 0 and a log line, including
    // 2147483648, which is one more than a 32-bit int can hold. A null `log` means the case
    // expects no message.
    const std::vector<Case> ids = {
        {{{"terminal_id", 5}}, 5, nullptr},
        {{{"terminal_id", "7"}}, 7, nullptr},
        {{{"terminal_id", "x7"}},
         0,
         "[TerminalModel] Failed to parse terminal_id as integer: x7. Expected a numeric string."},
        {{{"terminal_id", 1.5}},
         0,
         "[TerminalModel] Unexpected terminal_id type: double, value: 1.5. Expected int or String."},
        {ordered_json::object(), 0, "[TerminalModel] Event does not contain terminal_id"},
        {{{"terminal_id", 2147483648LL}},
         0,
         "[TerminalModel] Unexpected terminal_id type: int, value: 2147483648. Expected int or String."},
    };
    for (const Case& c : ids) {
        // Cleared per case, so a count of 1 belongs to this event and not to an earlier one.
        logs.clear();
        EXPECT_EQ(TerminalModel::getTerminalIdFromEvt(c.event), c.id) << c.event.dump();
        EXPECT_EQ(logs.count(c.log ? c.log : ""), c.log ? 1u : 0u) << c.event.dump();
    }
    EXPECT_TRUE(TerminalModel::getSuccessFromEvt({{"success", "TRUE"}}));
    logs.clear();
    EXPECT_FALSE(TerminalModel::getSuccessFromEvt({{"success", 1}}));
    EXPECT_EQ(logs.count("[TerminalModel] Unexpected success type: int, value: 1. Expected bool or String."), 1u);
    EXPECT_EQ(TerminalModel::getExitCodeFromEvt({{"exit_code", "-3"}}), -3);

    layout();
    opened({{"success", "TRUE"}});
    EXPECT_TRUE(model->opened());
    int closedCalls = 0;
    model->onTerminalClosed = [&] { ++closedCalls; };
    // An unreadable exit code does not stop the close: it is shown as 0, and the callback still
    // runs once.
    event({{"type", "closed"}, {"exit_code", "letters"}});
    EXPECT_FALSE(model->opened());
    EXPECT_EQ(closedCalls, 1);
    EXPECT_NE(screenText().find("Terminal closed with exit code: 0"), std::string::npos);
    // The number 1 is not accepted as success, so this event takes the failure path and its
    // message goes on screen.
    event({{"type", "opened"}, {"success", 1}, {"message", "no shell"}});
    EXPECT_FALSE(model->opened());
    event({{"type", "error"}});
    EXPECT_NE(screenText().find("Failed to open terminal: no shell"), std::string::npos);
    EXPECT_NE(screenText().find("Terminal error: Unknown error"), std::string::npos);
    // Another terminal's event is not this one's.
    event({{"type", "error"}, {"terminal_id", 2}, {"message", "elsewhere"}});
    EXPECT_EQ(screenText().find("elsewhere"), std::string::npos);
}

TEST_F(TerminalModelTest, AResizeTo0ColumnsIsNeitherReportedNorSent)
{
    std::vector<std::array<int, 4>> reported;
    model->onResize = [&](int c, int r, int w, int h) { reported.push_back({c, r, w, h}); };
    // The first size comes before the open, so it is reported to onResize but causes no resize
    // call.
    layout(100, 30);
    opened();
    model->terminal().resize(0, 30, 8, 16);
    settle();
    model->terminal().resize(90, 20, 8, 16);
    settle();
    EXPECT_EQ(reported, (std::vector<std::array<int, 4>>{{100, 30, 8, 16}, {90, 20, 8, 16}}));
    EXPECT_EQ(logs.count("[TerminalModel] Invalid terminal dimensions: 0x30 (pixel: 8x16)"), 1u);
    // Just the 90 by 20 size, set while open, reaches the core, again with rows first.
    EXPECT_EQ(callsOf("sessionResizeTerminal"),
              (std::vector<std::string>{"sessionResizeTerminal(00000000-0000-4000-8000-000000000066, 1, 20, 90)"}));
}

TEST_F(TerminalModelTest, KeptTerminalsAreRestoredInTheSameWindow)
{
    fixture.instance->windowId = 7;
    TerminalModel other(root, 3, frames, {});
    root.registerTerminalModel(3, other);
    // Of these, 1 and 3 already have models, "4" is a string, 0 is no usable id and 2147483648
    // does not fit an int. That leaves 2 and 5 to restore.
    opened({{"persistent_sessions", {1, 2, 3, "4", 0, 2147483648LL, 5}}});
    settle();
    const std::string call =
        R"(mw 7: invoke restore_terminal_sessions {"peer_id":"123456789","persistent_sessions":[2,5]} from 7)";
    EXPECT_EQ(std::count(fixture.host.log.begin(), fixture.host.log.end(), call), 1);
    // `other` is a local, so the root must forget it before it is destroyed at the end of the
    // test.
    root.unregisterTerminalModel(3);
}

TEST_F(TerminalModelTest, CloseOnlyWhenOpenWithItsTimeOut)
{
    tasks.spawn(model->closeTerminal());
    settle();
    EXPECT_TRUE(callsOf("sessionCloseTerminal").empty());

    opened();
    standin_core::setReplyMode("wire_session_close_terminal", standin_core::ReplyMode::Never);
    tasks.spawn(model->closeTerminal());
    settle();
    // The close limit is 3000 ms, shorter than the 5000 of the open.
    fixture.scheduler->advance(3000);
    settle();
    EXPECT_EQ(callsOf("sessionCloseTerminal").size(), 1u);
    EXPECT_EQ(logs.count("[TerminalModel] Error calling sessionCloseTerminal: sessionCloseTerminal timed out after 3 "
                         "seconds"),
              1u);
    // The model counts as closed even though the core never answered.
    EXPECT_FALSE(model->opened());
}

TEST_F(TerminalModelTest, DisposeOnceThenNothing)
{
    int notified = 0;
    QObject::connect(&model->changes, &RxBase::changed, [&] { ++notified; });
    model->dispose();
    model->dispose();
    opened();
    model->terminal().sendText(U"x");
    settle();
    EXPECT_FALSE(model->opened());
    // Neither dispose() itself nor the event and text after it notify listeners.
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(sentInput().empty());
}

TEST_F(TerminalModelTest, ACharacterSplitAcrossEventsStaysWhole)
{
    layout();
    // The data may also come as an array of byte numbers. 0xc3 0xa9 is one character, so the model
    // has to keep 0xc3 from the first event until 0xa9 arrives in the second.
    event({{"type", "data"}, {"data", {0x41, 0xc3}}});
    event({{"type", "data"}, {"data", {0xa9, 0x42}}});
    // Malformed bytes still show as U+FFFD; a text that is no base64 is shown as it is.
    event({{"type", "data"}, {"data", {0xff}}});
    event({{"type", "data"}, {"data", "not base64!"}});
    // The literal is split because "\xa9B" would be read as one longer hex escape.
    EXPECT_EQ(screenText(), "A\xc3\xa9"
                            "B\xef\xbf\xbdnot base64!\n");
}

TEST_F(TerminalModelTest, ClipboardWritesFollowTheOptionAndTheSessionPermission)
{
    layout();
    std::vector<QString> blocked;
    fixture.core.setOption("local", "allow-terminal-clipboard-write", "Y");
    // OSC 52 carries its text in base64: YQ== is "a", and the later ones are "b", "c" and "d".
    data("\x1b]52;c;YQ==\x07");
    EXPECT_EQ(clipboard, (std::vector<QString>{"a"}));

    // A session permission of false blocks the write although the option still allows it.
    root.permissions["clipboard"] = false;
    data("\x1b]52;c;Yg==\x07");
    EXPECT_EQ(clipboard.size(), 1u);

    root.permissions.clear();
    fixture.core.setOption("local", "allow-terminal-clipboard-write", "");
    data("\x1b]52;c;Yw==\x07");
    // One rejection is for "b", by the permission, and one for "c", by the option.
    EXPECT_EQ(logs.count("[TarnwickTerminal] Rejected unauthorized OSC 52 write"), 2u);
    model->onClipboardWriteBlocked = [&](const QString& text) { blocked.push_back(text); };
    data("\x1b]52;c;ZA==\x07");
    EXPECT_EQ(blocked, (std::vector<QString>{"d"}));
    EXPECT_EQ(clipboard.size(), 1u);
}

} // namespace
} // namespace ui

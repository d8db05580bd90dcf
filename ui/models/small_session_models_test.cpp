/*
 * Checks the small session models, the stored printer options and the event loop base against a
 * scripted core and a clock the tests move by hand. Session builds an instance with a session
 * root; a test scripts core answers, runs a model's task through it, then compares the model's
 * fields, the calls the core recorded and the changed signals. The tables for the quality figures
 * and for the event loop keep one object across their steps, so each row starts from what the rows
 * before it left, and their order matters.
 */
#include "small_session_models.h"

#include "base_event_loop.h"
#include "ffi.h"
#include "voice_call_status.h"

#include <app_harness.h>
#include <task_runner.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

class Session
{
public:
    Session() { fixture.init("main"); }

    UiInstance& instance() { return *fixture.instance; }
    // Returns only when the scheduler has nothing left to do, so callers can check a task's
    // effects on the next line without awaiting it.
    void run(Task<void> task)
    {
        instance().spawn(std::move(task));
        fixture.scheduler->runUntilIdle();
    }
    void displays(int count, int current)
    {
        root->ffiModel.pi().displays.set(std::vector<Display>(std::size_t(count)));
        root->ffiModel.pi().currentDisplay = current;
    }
    std::size_t calls(const std::string& prefix) const
    {
        std::size_t n = 0;
        for (const auto& call : fixture.core.calls()) {
            n += call.starts_with(prefix);
        }
        return n;
    }

    testing::InstanceFixture fixture;
    // This initializer runs before the constructor body, so the root is created before
    // init("main") is called. The fixture must stay declared above it: it is then built first and
    // destroyed last.
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
};

TEST(SmallSessionModels, QualityFiguresKeepTheirOldValuesWhereTheEventSaysNothing)
{
    Session s;
    auto& model = s.root->qualityMonitorModel;
    QSignalSpy changes(&model, &RxBase::changed);
    struct Step
    {
        const char* name;
        int displays, current;
        Json event;
        QualityMonitorData data;
        bool notified;
    };
    QualityMonitorData all{"1.2 MB/s", std::nullopt, "20", "2000", "VP9", "4:2:0"};
    auto with = [](QualityMonitorData d, auto change) {
        change(d);
        return d;
    };
    // The fps object maps a display's index to its rate. With three displays and current -1,
    // {"0":"30","2":"25"} becomes "30 0 25": one figure per display in index order, 0 for display
    // 1, which has no entry. With current 1 only entry "1" counts: {"0":"30"} leaves the old text,
    // while the number 60 gives "60".
    const Step steps[] = {
        {"every figure", 1, 0,
         Json{{"speed", "1.2 MB/s"},
              {"delay", "20"},
              {"target_bitrate", "2000"},
              {"codec_format", "VP9"},
              {"chroma", "4:2:0"}},
         all, true},
        {"an empty speed keeps the old one", 1, 0, Json{{"speed", ""}, {"fps", ""}}, all, true},
        {"all three displays", 3, -1, Json{{"fps", R"({"0":"30","2":"25"})"}},
         with(all, [](auto& d) { d.fps = "30 0 25"; }), true},
        {"one shown display without its entry", 3, 1, Json{{"fps", R"({"0":"30"})"}},
         with(all, [](auto& d) { d.fps = "30 0 25"; }), true},
        {"one shown display with its entry, a number", 3, 1, Json{{"fps", R"({"1":60})"}},
         with(all, [](auto& d) { d.fps = "60"; }), true},
        {"all displays, an empty object keeps the old value", 3, -1, Json{{"fps", "{}"}},
         with(all, [](auto& d) { d.fps = "60"; }), true},
        {"a malformed fps stops without notifying", 3, 1, Json{{"speed", "9 kB/s"}, {"fps", "[30]"}},
         with(all,
              [](auto& d) {
                  d.fps = "60";
                  // Speed is stored before fps is read, so it stays although the update ends early
                  // and nothing is notified.
                  d.speed = "9 kB/s";
              }),
         false},
        {"a figure that is no text stops there", 1, 0, Json{{"speed", "8 kB/s"}, {"delay", 5}, {"chroma", "4:4:4"}},
         with(all,
              [](auto& d) {
                  d.fps = "60";
                  // Stored before the number 5 in delay ends the update; the chroma 4:4:4 of the
                  // same event is therefore dropped and 4:2:0 stays.
                  d.speed = "8 kB/s";
              }),
         false},
        {"an fps that is no text", 1, 0, Json{{"fps", Json::object()}},
         with(all,
              [](auto& d) {
                  d.fps = "60";
                  d.speed = "8 kB/s";
              }),
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        s.displays(step.displays, step.current);
        changes.clear();
        model.updateQualityStatus(step.event);
        EXPECT_EQ(model.data, step.data);
        EXPECT_EQ(changes.count(), step.notified ? 1 : 0);
    }

    // Without a parent there are no displays to pick a rate for, so an fps object clears the
    // stored 30 instead of keeping it.
    QualityMonitorModel orphan;
    orphan.data.fps = "30";
    orphan.updateQualityStatus(Json{{"fps", R"({"0":"30"})"}});
    EXPECT_EQ(orphan.data.fps, std::nullopt) << "no session root";
}

TEST(SmallSessionModels, TheTransportIsShownOnlyForWebRtc)
{
    struct Case
    {
        const char* streamType;
        bool direct;
        std::optional<std::string> transport;
    };
    // A longer type that begins with WebRTC counts too and keeps its own name. The suffix comes
    // from direct being false, so that type reads "WebRTC-UDP (TURN)", while TCP gives nothing
    // although it is relayed as well.
    const Case cases[] = {
        {"WebRTC", false, "WebRTC (TURN)"}, {"WebRTC", true, "WebRTC"}, {"WebRTC-UDP", false, "WebRTC-UDP (TURN)"},
        {"TCP", false, std::nullopt},       {"", true, std::nullopt},
    };
    Session s;
    for (const auto& c : cases) {
        s.root->ffiModel.cachedPeerData.streamType = c.streamType;
        s.root->ffiModel.cachedPeerData.direct = c.direct;
        EXPECT_EQ(s.root->qualityMonitorModel.webrtcTransport(), c.transport) << c.streamType << " " << c.direct;
    }
    EXPECT_EQ(QualityMonitorModel().webrtcTransport(), std::nullopt);
}

TEST(SmallSessionModels, TheQualityMonitorShowsAsTheToggleSaysAndNotifiesOnChange)
{
    Session s;
    auto& model = s.root->qualityMonitorModel;
    QSignalSpy changes(&model, &RxBase::changed);
    // No answer is scripted yet, so the toggle reads as off; that equals the initial show and
    // nothing is notified.
    s.run(model.checkShowQualityMonitor(s.root->sessionId));
    EXPECT_FALSE(model.show);
    EXPECT_EQ(changes.count(), 0);
    s.fixture.core.answer("sessionGetToggleOption", true);
    s.run(model.checkShowQualityMonitor(s.root->sessionId));
    // Reads the same true again, so of the three checks only one notifies, though each asks the
    // core anew.
    s.run(model.checkShowQualityMonitor(s.root->sessionId));
    EXPECT_TRUE(model.show);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(s.calls("sessionGetToggleOption(" + s.root->sessionId.toString() + ", show-quality-monitor"), 3u);
}

// toggle() sends the opposite of recording and does not change it. Two calls in a row thus both
// send true; only after updateStatus(true), which plays the peer's report, does the third send
// false.
TEST(SmallSessionModels, RecordingFollowsOnlyThePeer)
{
    Session s;
    auto& model = s.root->recordingModel;
    const std::string session = s.root->sessionId.toString();
    s.run(model.toggle());
    s.run(model.toggle());
    EXPECT_EQ(s.calls("sessionRecordScreen(" + session + ", true)"), 2u) << "both ask to start";
    QSignalSpy changes(&model, &RxBase::changed);
    model.updateStatus(true);
    EXPECT_TRUE(model.recording);
    EXPECT_EQ(changes.count(), 1);
    s.run(model.toggle());
    EXPECT_EQ(s.calls("sessionRecordScreen(" + session + ", false)"), 1u);

    // With no parent there is no session to ask for, so the total stays at three: two starts and
    // one stop.
    RecordingModel orphan;
    s.run(orphan.toggle());
    EXPECT_EQ(s.calls("sessionRecordScreen("), 3u);
}

TEST(SmallSessionModels, OnlyAWindowsPeerWithoutSasCanBeElevated)
{
    struct Case
    {
        const char* platform;
        bool sasEnabled;
        bool canElevate;
    };
    const Case cases[] = {
        {"Windows", false, true},
        {"Windows", true, false},
        {"Linux", false, false},
        {"Mac OS", false, false},
    };
    for (const auto& c : cases) {
        ElevationModel model;
        // Set before the spy is attached, so that the single counted signal belongs to onPeerInfo,
        // and so that its reset of running to false can be seen.
        model.setRunning(true);
        PeerInfo pi;
        pi.platform = c.platform;
        pi.sasEnabled = c.sasEnabled;
        QSignalSpy changes(&model, &RxBase::changed);
        model.onPeerInfo(pi);
        EXPECT_EQ(model.canElevate, c.canElevate) << c.platform << " " << c.sasEnabled;
        EXPECT_FALSE(model.running);
        EXPECT_EQ(changes.count(), 1);
    }
}

// Only the action "selected" together with a printer missing from the list causes a rewrite. With
// Gone selected and Office and Lab present, the first printer, Office, is stored and returned;
// under "dismiss" the vanished Gone stays.
TEST(SmallSessionModels, PrinterOptionsRewriteOnlyAVanishedSelectedPrinter)
{
    struct Case
    {
        const char* name;
        const char* action;
        const char* selected;
        const char* printers;
        PrinterOptions answer;
        bool rewritten;
    };
    // The product's own printer is taken out of the list first, so having it selected counts as
    // vanished and the next printer, Lab, takes its place.
    const Case cases[] = {
        {"dismiss, vanished", "dismiss", "Gone", R"(["Office","Lab"])", {"dismiss", {"Office", "Lab"}, "Gone"}, false},
        {"selected, vanished", "selected", "Gone", R"(["Office","Lab"])", {"", {"Office", "Lab"}, "Office"}, true},
        {"selected, present", "selected", "Lab", R"(["Office","Lab"])", {"selected", {"Office", "Lab"}, "Lab"}, false},
        {"selected, no printers", "selected", "Gone", "", {"", {}, ""}, true},
        {"another action counts as none", "ask", "Gone", R"(["Office"])", {"", {"Office"}, "Gone"}, false},
        {"the product's own printer is no printer",
         "selected",
         "Varno Printer",
         R"(["Varno Printer","Lab"])",
         {"", {"Lab"}, "Lab"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.fixture.core.setOption("local", "printer-incomming-job-action", c.action);
        s.fixture.core.setOption("local", "printer-selected-name", c.selected);
        s.fixture.core.answer("mainGetPrinterNames", c.printers);
        const auto options = testing::runTask(s.instance(), *s.fixture.scheduler, PrinterOptions::load(s.instance()));
        ASSERT_TRUE(options);
        EXPECT_EQ(options->action, c.answer.action);
        EXPECT_EQ(options->printerNames, c.answer.printerNames);
        EXPECT_EQ(options->printerName, c.answer.printerName);
        // value_or makes a removed option and an emptied one equal, so either way of clearing the
        // action passes.
        EXPECT_EQ(s.fixture.core.option("local", "printer-incomming-job-action").value_or(""),
                  c.rewritten ? std::string() : std::string(c.action));
        EXPECT_EQ(s.fixture.core.option("local", "printer-selected-name").value_or(""),
                  c.rewritten ? c.answer.printerName : std::string(c.selected));
    }
}

TEST(SmallSessionModels, VoiceCallStatusTexts)
{
    EXPECT_EQ(toString(VoiceCallStatus::notStarted), "VoiceCallStatus.notStarted");
    EXPECT_EQ(toString(VoiceCallStatus::waitingForResponse), "VoiceCallStatus.waitingForResponse");
    EXPECT_EQ(toString(VoiceCallStatus::connected), "VoiceCallStatus.connected");
    EXPECT_EQ(toString(VoiceCallStatus::incoming), "VoiceCallStatus.incoming");
}

// An event loop whose events and hooks write what they do; "slow" events take 250 ms and
// "chain" events queue a "late" one while they are consumed.
class RecordingLoop : public BaseEventLoop<std::string, int>
{
public:
    // Keeps a plain reference to its loop, so the loop must outlive the events it queues.
    class Event : public BaseEvent<std::string, int>
    {
    public:
        Event(RecordingLoop& loop, std::string type, int data)
            : BaseEvent(std::move(type), data)
            , m_loop(loop)
        {}
        Callback findCallback(std::string type) const override
        {
            if (type == "unknown") {
                return {};
            }
            // The coroutine reads type and this from the lambda object and data through a
            // reference, so the lambda and the value must both stay alive until a suspended slow
            // event has finished.
            return [this, type](const int& data) -> Task<void> {
                if (type == "slow") {
                    co_await m_loop.m_instance.delay(250);
                }
                if (type == "chain") {
                    // Queued before this event has logged its own line, yet handled after it:
                    // "chain 10" is followed by "late 11".
                    m_loop.push("late", data + 1);
                }
                m_loop.log.push_back(type + " " + std::to_string(data));
            };
        }

    private:
        RecordingLoop& m_loop;
    };

    explicit RecordingLoop(UiInstance& instance)
        : BaseEventLoop(instance.scheduler())
        , m_instance(instance)
    {}
    void push(std::string type, int data) { pushEvent(std::make_shared<Event>(*this, std::move(type), data)); }

    std::vector<std::string> log;

protected:
    Task<void> onPreConsume(BaseEvent<std::string, int>& event) override
    {
        log.push_back("pre " + event.type);
        co_return;
    }
    Task<void> onEventsClear() override
    {
        log.push_back("clear");
        co_return;
    }

private:
    UiInstance& m_instance;
};

TEST(SmallSessionModels, TheEventLoopConsumesOneEventAtATimeOnItsCheck)
{
    Session s;
    RecordingLoop loop(s.instance());
    auto& clock = *s.fixture.scheduler;
    using Lines = std::vector<std::string>;
    struct Step
    {
        const char* name;
        std::function<void()> act;
        std::int64_t advanceMs;
        Lines log;
        bool running;
    };
    // Checks come 100 ms apart. The slow event is taken 100 ms into its step and needs 250 ms;
    // when that step's 200 ms are over, 150 ms remain, exactly what the next step advances. Then
    // c, queued meanwhile, is taken in the same batch and the checks resume, so running() is true
    // again.
    const Step steps[] = {
        {"queued before onReady: nothing runs", [&] { loop.push("a", 1); }, 500, {}, false},
        {"the first check after 100 ms takes the queue in order",
         [&] {
             loop.push("b", 2);
             loop.onReady();
             // A repeated onReady() must not arm a second timer, or the queue would be checked
             // twice per interval.
             loop.onReady();
             EXPECT_EQ(clock.pendingCount(), 1u) << "one timer";
         },
         99,
         {},
         true},
        {"", [] {}, 1, {"pre a", "a 1", "pre b", "b 2", "clear"}, true},
        {"an empty queue keeps checking", [] {}, 300, {}, true},
        {"an event queued during the batch is handled in it",
         [&] { loop.push("chain", 10); },
         100,
         {"pre chain", "chain 10", "pre late", "late 11", "clear"},
         true},
        {"a slow event stops the checks while it runs", [&] { loop.push("slow", 3); }, 200, {"pre slow"}, false},
        {"events queued meanwhile wait for the batch",
         [&] { loop.push("c", 4); },
         150,
         {"slow 3", "pre c", "c 4", "clear"},
         true},
        {"an event without a callback passes its hook only",
         [&] { loop.push("unknown", 5); },
         100,
         {"pre unknown", "clear"},
         true},
        {"closed, nothing more is consumed",
         [&] {
             // Queued before close() and kept through it: d is consumed 100 ms after the last step
             // calls onReady() again.
             loop.push("d", 6);
             loop.close();
         },
         500,
         {},
         false},
        {"ready again", [&] { loop.onReady(); }, 100, {"pre d", "d 6", "clear"}, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        loop.log.clear();
        step.act();
        clock.advance(step.advanceMs);
        EXPECT_EQ(loop.log, step.log);
        EXPECT_EQ(loop.running(), step.running);
    }
    loop.close();
}

} // namespace
} // namespace ui

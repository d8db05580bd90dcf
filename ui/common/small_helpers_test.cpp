/*
 * Drives type-ahead list search, custom scale parsing, scheduled animations and two small widgets
 * through fixed inputs and checks what comes out. Time is virtual: a test advances a manual
 * scheduler by an exact number of milliseconds, so limits such as 1500 against 1501 are checked
 * without waiting. The plain tests build their own scheduler, while those on the fixture share the
 * one behind its UI instance. The last test also answers the core's option call itself and runs
 * coroutines until the scheduler is idle.
 */
#include "animated_rotation_widget.h"
#include "custom_scale.h"
#include "fixed_width_button.h"
#include "list_search.h"

#include <app_harness.h>
#include <control.h>
#include <scheduled_animation.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <map>

namespace ui {
namespace {

TEST(SmallHelpers, TimeoutStringBufferTableInVirtualTime)
{
    struct Step
    {
        std::int64_t pauseMs; // before this input
        const char* input;
        ListSearchAction want;
        const char* buffer;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const auto search = ListSearchAction::search;
    const auto next = ListSearchAction::next;
    // A repeated letter gives next only while the buffer is that one letter: "a, a" keeps "a", but
    // "a, b, b" grows to "abb". The pause is counted from the previous input, not the first, so
    // "c" in the last case still appends 2000 ms after "a", being only 1000 ms after "b".
    const Case cases[] = {
        {"a, b", {{10, "a", search, "a"}, {10, "b", search, "ab"}}},
        {"a, a", {{10, "a", search, "a"}, {10, "a", next, "a"}}},
        {"a, a, a", {{10, "a", search, "a"}, {10, "a", next, "a"}, {10, "a", next, "a"}}},
        {"a, b, b", {{10, "a", search, "a"}, {10, "b", search, "ab"}, {10, "b", search, "abb"}}},
        {"a 1501 ms pause restarts", {{10, "a", search, "a"}, {1501, "b", search, "b"}, {1501, "b", search, "b"}}},
        {"1500 ms is no pause yet", {{10, "a", search, "a"}, {1500, "b", search, "ab"}}},
        {"upper case is lowered", {{10, "A", search, "a"}, {10, "a", next, "a"}}},
        {"each input restarts the period",
         {{10, "a", search, "a"}, {1000, "b", search, "ab"}, {1000, "c", search, "abc"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scheduler and buffer for each case keep typed text from leaking into the next one.
        // The scheduler is declared first so that it outlives the buffer that refers to it.
        ManualScheduler scheduler;
        TimeoutStringBuffer buffer(scheduler);
        for (const auto& step : c.steps) {
            scheduler.advance(step.pauseMs);
            EXPECT_EQ(buffer.input(step.input), step.want) << step.input;
            EXPECT_EQ(buffer.text(), step.buffer);
        }
    }
    EXPECT_EQ(toString(ListSearchAction::next), "ListSearchAction.next");
}

TEST(SmallHelpers, ListSearchListenerReportsOneActionPerKeyWithText)
{
    ManualScheduler scheduler;
    QWidget list;
    QStringList events;
    // The first callback takes next, the second search; both log to one list, so the final
    // comparison checks their order too.
    ListSearchActionListener listener(
        list, scheduler, [&events](const QString& t) { events << "next " + t; },
        [&events](const QString& t) { events << "search " + t; });
    list.show();
    QTest::keyClick(&list, Qt::Key_A);
    QTest::keyClick(&list, Qt::Key_A);
    QTest::keyClick(&list, Qt::Key_Shift); // no text
    QTest::keyClick(&list, Qt::Key_B);
    // The clock is not advanced between the keys, so the search period cannot run out and B
    // extends "a" to "ab". Shift leaves no entry and does not disturb the buffer.
    EXPECT_EQ(events, QStringList({"search a", "next a", "search ab"}));
}

// Two lists in one window: the first shown takes the focus, the second and a later show take
// nothing from whoever holds it.
TEST(SmallHelpers, ListSearchListenerTakesTheFocusOnlyAtItsFirstShowAndOnlyWhenFree)
{
    ManualScheduler scheduler;
    QWidget window;
    auto* first = new QWidget(&window);
    auto* second = new QWidget(&window);
    auto* field = new QLineEdit(&window);
    // An explicitly hidden child stays hidden when its window is shown, which makes the later
    // second->show() the first show of that list.
    second->hide();
    ListSearchActionListener firstListener(*first, scheduler, {}, {});
    ListSearchActionListener secondListener(*second, scheduler, {}, {});
    window.show();
    // focusWidget() on the window reads the window's own record of its focused child, so the check
    // does not depend on the platform activating the window.
    EXPECT_EQ(window.focusWidget(), first);
    second->show();
    EXPECT_EQ(window.focusWidget(), first);

    // The field must hold the focus before the first list is hidden and shown again; otherwise the
    // list could simply have kept what it already had.
    field->setFocus();
    first->hide();
    first->show();
    EXPECT_EQ(window.focusWidget(), field);
}

TEST(SmallHelpers, CustomScaleParsesClampsAndScales)
{
    struct Case
    {
        std::optional<std::string> text;
        int want;
    };
    // Two outcomes are kept apart: a whole number out of range is clamped to 5 or 1000, even when
    // it has too many digits for 64 bits, while text that is not entirely a signed decimal number
    // gives the default 100. So "-20" becomes 5, but " 50", "1e3" and "0x10" become 100.
    const Case cases[] = {
        {std::nullopt, 100},
        {"", 100},
        {"abc", 100},
        {"3", 5},
        {"5000", 1000},
        {"-20", 5},
        {" 50", 100},
        {"50 ", 100},
        {"+250", 250},
        {"250", 250},
        {"1e3", 100},
        {"+", 100},
        {"99999999999999999999", 1000},
        {"-99999999999999999999", 5},
        {"0x10", 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseCustomScalePercent(c.text), c.want) << c.text.value_or("(none)");
    }
    EXPECT_EQ(clampCustomScalePercent(4), 5);
    EXPECT_EQ(clampCustomScalePercent(1001), 1000);
    EXPECT_DOUBLE_EQ(percentToScale(250), 2.5);
    // The scale is clamped as well: 2000 percent is cut to 1000 and gives 10.0, not 20.0.
    EXPECT_DOUBLE_EQ(percentToScale(2000), 10.0);
}

TEST(SmallHelpers, ScheduledAnimationSteppedByTheManualSchedulerReachesOneAtItsDuration)
{
    ManualScheduler scheduler;
    ScheduledAnimation animation(scheduler, 200, QEasingCurve::InOutCubic);
    std::vector<double> values;
    int finished = 0;
    animation.onValue([&values](double v) { values.push_back(v); });
    animation.onFinished([&finished] { ++finished; });
    animation.forward();
    // Stopping at 199 ms and then adding 1 pins the end to the duration itself, rather than to the
    // next whole frame after it.
    scheduler.advance(199);
    EXPECT_LT(animation.value(), 1.0);
    EXPECT_EQ(finished, 0);
    scheduler.advance(1);
    EXPECT_DOUBLE_EQ(animation.value(), 1.0);
    EXPECT_EQ(finished, 1);
    // The easing curve only rises, so the reported values may not drop. This has to be checked
    // before the reverse below, which adds falling values to the same list.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_FALSE(animation.running());

    // Reversed for half the duration it is about half-way back (it steps by frames); forward again
    // from there it takes what is left of the duration.
    animation.reverse();
    scheduler.advance(100);
    // The tolerance is one frame as a share of the 200 ms run, as progress may lag the clock by up
    // to a frame.
    EXPECT_NEAR(animation.progress(), 0.5, double(ScheduledAnimation::kFrameMs) / 200);
    animation.forward();
    scheduler.advance(100);
    EXPECT_DOUBLE_EQ(animation.progress(), 1.0);
    animation.reverse();
    scheduler.advance(50);
    animation.stop();
    const double stopped = animation.progress();
    scheduler.advance(500);
    EXPECT_DOUBLE_EQ(animation.progress(), stopped);
    // The two completed forward runs count. The reverse that was turned round midway and the one
    // that was stopped report no finish.
    EXPECT_EQ(finished, 2);
}

TEST(SmallHelpers, ScheduledAnimationPausedHoldsItsProgressAndResumesFromThere)
{
    ManualScheduler scheduler;
    ScheduledAnimation animation(scheduler, 1000);
    int finished = 0;
    animation.onFinished([&finished] { ++finished; });
    animation.pause();
    animation.resume();
    EXPECT_FALSE(animation.running()) << "nothing to pause before a run";

    animation.forward();
    scheduler.advance(250);
    animation.pause();
    EXPECT_DOUBLE_EQ(animation.progress(), 0.25) << "the moment of the pause, not the last frame";
    scheduler.advance(5000);
    EXPECT_DOUBLE_EQ(animation.progress(), 0.25);
    EXPECT_EQ(finished, 0);
    animation.resume();
    // 250 ms ran before the pause, so 750 remain: 749 must not finish the run and one more must.
    // The 5000 ms spent paused count for nothing.
    scheduler.advance(749);
    EXPECT_EQ(finished, 0);
    scheduler.advance(1);
    EXPECT_EQ(finished, 1) << "what was left of the duration";

    // A stop forgets the pause: resume then does nothing.
    animation.reverse();
    scheduler.advance(100);
    animation.pause();
    animation.stop();
    animation.resume();
    EXPECT_FALSE(animation.running());
}

TEST(SmallHelpers, ScheduledAnimationRunsNothingAfterDestruction)
{
    ManualScheduler scheduler;
    int calls = 0;
    {
        // The inner scope destroys the animation in mid-run while the scheduler lives on, so a
        // frame left scheduled would show up as an extra call.
        ScheduledAnimation animation(scheduler, 200);
        animation.onValue([&calls](double) { ++calls; });
        animation.forward();
    }
    // Compared with the count so far rather than zero, because starting the run may already have
    // reported a value.
    const int before = calls;
    scheduler.advance(1000);
    EXPECT_EQ(calls, before);
}

// Gives each test its own initialised UI instance and scheduler, as googletest builds a new
// fixture object for every test.
class SmallHelpersViews : public ::testing::Test
{
protected:
    void SetUp() override { f.init(); }
    testing::InstanceFixture f;
};

TEST_F(SmallHelpersViews, ThreePressesTurnThreeTimes)
{
    int pressed = 0;
    std::vector<bool> hovers;
    AnimatedRotationWidget widget(
        *f.instance, new QLabel("R"), [&pressed] { ++pressed; }, [&hovers](bool on) { hovers.push_back(on); });
    widget.resize(24, 24);
    widget.show();
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(&widget, Qt::LeftButton);
        f.scheduler->advance(50);
    }
    EXPECT_EQ(pressed, 3);
    // The target turns jump by one with each press, while the shown turns follow in virtual time.
    // The presses are 50 ms apart, so the widget is still behind here and catches up once a full
    // turn time has passed.
    EXPECT_DOUBLE_EQ(widget.turns(), 3.0);
    EXPECT_LT(widget.shownTurns(), 3.0) << "still turning";
    f.scheduler->advance(AnimatedRotationWidget::kTurnMs);
    EXPECT_DOUBLE_EQ(widget.shownTurns(), 3.0);
    // Enter and leave are sent by hand, so the result does not depend on where the real pointer
    // is. sendEvent delivers before it returns, which is why the events can live on the stack.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&widget, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(hovers, std::vector<bool>({true, false}));
}

TEST_F(SmallHelpersViews, FixedWidthButtonShrinksALongLabelToFitAndNeverBelowTwelve)
{
    int taps = 0;
    FixedWidthButton shortButton(*f.instance, "Connect", [&taps] { ++taps; });
    shortButton.show();
    EXPECT_EQ(shortButton.width(), 150);
    EXPECT_EQ(shortButton.label().pointSize(), 20);

    FixedWidthButton longButton(*f.instance, "A rather long label for a button", {});
    longButton.show();
    const int size = longButton.label().pointSize();
    EXPECT_LT(size, 20);
    EXPECT_GE(size, 12);
    QFont fitted = longButton.label().font();
    fitted.setPointSize(size);
    // At 12 the text is allowed to be wider than the label, so the fit can be demanded only above
    // that floor.
    if (size > 12) {
        EXPECT_LE(QFontMetrics(fitted).horizontalAdvance(longButton.label().text()), longButton.label().width());
    }

    FixedWidthButton hugeButton(*f.instance, QString(200, 'W').toStdString(), {});
    hugeButton.show();
    EXPECT_EQ(hugeButton.label().pointSize(), 12);

    // Press and release are sent separately so that the pressed state can be read in between.
    QTest::mousePress(&shortButton, Qt::LeftButton);
    EXPECT_TRUE(shortButton.pressed.get());
    QTest::mouseRelease(&shortButton, Qt::LeftButton);
    EXPECT_FALSE(shortButton.pressed.get());
    EXPECT_EQ(taps, 1);
}

TEST_F(SmallHelpersViews, SessionCustomScaleFromTheSessionsUiOption)
{
    const auto session = bridge::SessionId::randomV4();
    // The session's UI options by key, as the core keeps them; the call names the key second.
    std::map<std::string, std::string> options;
    const auto symbol = std::string(standin_core::symbolOf("sessionGetUiOption"));
    // The function captures the options by reference, so each case below changes the answer just
    // by editing the map. A missing key is answered with JSON null, a stored value with a JSON
    // string, so 250 travels in quotes.
    standin_core::setAnswerFunction(symbol, [&options, symbol](const standin_core::RecordedCall& call) {
        const auto it = options.find(call.arguments.at(1).bytes);
        const auto json = it == options.end() ? std::string("null") : nlohmann::json(it->second).dump();
        return standin_core::Answer::value(*standin_core::valueFromJson(symbol, json));
    });
    struct Case
    {
        std::optional<std::string> stored;
        int want;
    };
    const Case cases[] = {{std::nullopt, 100}, {"250", 250}, {"3", 5}, {"abc", 100}, {"5000", 1000}};
    for (const auto& c : cases) {
        options.clear();
        if (c.stored) {
            options["custom_scale_percent"] = *c.stored;
        }
        // Both start empty, so a coroutine that did not run to its end cannot pass for one that
        // read the default 100.
        std::optional<int> percent;
        std::optional<double> scale;
        // The lambda captures nothing and gets everything as arguments: the closure is a temporary
        // that is gone after this statement, while parameters are kept in the coroutine frame. The
        // references point to locals that outlive the run to idle below.
        f.instance->spawn(
            [](UiInstance& i, bridge::SessionId s, std::optional<int>& p, std::optional<double>& k) -> Task<void> {
                p = co_await getSessionCustomScalePercent(i, s);
                k = co_await getSessionCustomScale(i, s);
            }(*f.instance, session, percent, scale));
        f.scheduler->runUntilIdle();
        EXPECT_EQ(percent, c.want) << c.stored.value_or("(none)");
        EXPECT_EQ(scale, c.want / 100.0);
    }
    // The map still holds "5000" from the last case, so a read that got through would give 1000;
    // the 100 expected below can come only from the failure.
    f.core.fail("sessionGetUiOption", "no session");
    std::optional<int> failed;
    f.instance->spawn([](UiInstance& i, bridge::SessionId s, std::optional<int>& p) -> Task<void> {
        p = co_await getSessionCustomScalePercent(i, s);
    }(*f.instance, session, failed));
    f.scheduler->runUntilIdle();
    EXPECT_EQ(failed, 100) << "a failed read counts as no option";
    // Removes the answer function before the map it refers to goes out of scope.
    standin_core::clearAnswer(symbol);
}

} // namespace
} // namespace ui

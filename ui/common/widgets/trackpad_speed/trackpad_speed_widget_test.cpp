/*
 * Drives the widget through its real slider and field and checks three places after each step: the
 * shared holder, the field's text and the slider. The fixture owns the holder and hands it to the
 * widget, so a test can read the result without asking the widget. Time moves only when a test
 * advances the scheduler, which makes the debounce exact to the millisecond.
 */
#include "trackpad_speed_widget.h"

#include <app_harness.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <vector>

namespace ui {
namespace {

class TrackpadSpeedWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override { f.init(); }
    TrackpadSpeedWidget& make(TrackpadSpeedWidget::Options options = {})
    {
        m_widget = std::make_unique<TrackpadSpeedWidget>(*f.instance, speed, std::move(options));
        return *m_widget;
    }
    // The field's text replaced in one edit, as a paste does.
    void type(TrackpadSpeedWidget& w, const QString& text)
    {
        w.field()->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(w.field(), Qt::Key_Backspace);
        } else {
            // insert replaces the selection and emits textEdited as a user's edit does; setText
            // would bypass updateTextValue.
            w.field()->insert(text);
        }
    }

    testing::InstanceFixture f;
    std::shared_ptr<SimpleWrapper<int>> speed = std::make_shared<SimpleWrapper<int>>(100);
    // Declared last so that it is destroyed first, while the instance it was built with still
    // exists.
    std::unique_ptr<TrackpadSpeedWidget> m_widget;
};

TEST_F(TrackpadSpeedWidgetTest, TrackpadSpeedWidgetTypingMovesTheSliderOnlyForASpeedInRange)
{
    std::vector<QString> changes;
    auto& w = make({.onChanged = [&](const QString& text) { changes.push_back(text); }});
    EXPECT_EQ(w.field()->text(), "100");
    EXPECT_EQ(w.slider()->value(), 100);
    struct Case
    {
        const char* typed;
        int slider;
    };
    // The cases share one widget, so a rejected text expects the speed left by the case before it:
    // "abc" and "" still find the 250 typed earlier.
    for (const Case& c : {Case{"5", 100}, Case{"2000", 100}, Case{"250", 250}, Case{"abc", 250}, Case{"", 250}}) {
        SCOPED_TRACE(c.typed);
        type(w, c.typed);
        EXPECT_EQ(w.slider()->value(), c.slider);
        EXPECT_EQ(speed->value, c.slider);
        EXPECT_EQ(w.field()->text(), c.typed) << "the field keeps the text as typed";
    }
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), "");
}

TEST_F(TrackpadSpeedWidgetTest, TrackpadSpeedWidgetWithoutCallbacksSubmittingClampsAndRewritesTheField)
{
    auto& w = make();
    type(w, "2000");
    QTest::keyClick(w.field(), Qt::Key_Return);
    EXPECT_EQ(speed->value, 1000);
    EXPECT_EQ(w.field()->text(), "1000");
    EXPECT_EQ(w.slider()->value(), 1000);

    // Without an integer there is nothing to clamp: the holder keeps 1000 and the field is not
    // rewritten.
    type(w, "fast");
    QTest::keyClick(w.field(), Qt::Key_Return);
    EXPECT_EQ(speed->value, 1000);
    EXPECT_EQ(w.field()->text(), "fast");

    type(w, "3");
    w.submitTextValue("3");
    EXPECT_EQ(speed->value, 10);
    EXPECT_EQ(w.field()->text(), "10");
}

TEST_F(TrackpadSpeedWidgetTest, TrackpadSpeedWidgetSliderMovesWithinASecondReachTheDebouncerOnceWithTheLast)
{
    std::vector<int> debounced;
    auto& w = make({.onDebouncer = [&](int v) { debounced.push_back(v); }});
    // The moves come at 0, 400 and 1300 ms. Each restarts the one-second wait, so the callback is
    // due at 2300 ms and gets only 730.
    w.slider()->setValue(300);
    f.scheduler->advance(400);
    w.slider()->setValue(500);
    f.scheduler->advance(900);
    w.slider()->setValue(730);
    EXPECT_EQ(w.field()->text(), "730");
    f.scheduler->advance(999);
    EXPECT_TRUE(debounced.empty());
    f.scheduler->advance(1);
    EXPECT_EQ(debounced, std::vector<int>{730});

    type(w, "450");
    f.scheduler->advance(2000);
    EXPECT_EQ(debounced, std::vector<int>{730}) << "typing never feeds the debouncer";
    EXPECT_EQ(speed->value, 450);
}

TEST_F(TrackpadSpeedWidgetTest, TrackpadSpeedWidgetWithOnSubmittedOnlyItIsCalled)
{
    std::vector<QString> submitted;
    std::vector<int> debounced;
    auto& w = make({.onDebouncer = [&](int v) { debounced.push_back(v); },
                    .onSubmitted = [&](const QString& text) { submitted.push_back(text); }});
    type(w, "2000");
    QTest::keyClick(w.field(), Qt::Key_Return);
    // Twice the debounce time, so a call left pending by Enter would have shown up. onSubmitted
    // returns before updateValue, which would have clamped 2000 to 1000.
    f.scheduler->advance(2000);
    EXPECT_EQ(submitted, std::vector<QString>{"2000"});
    EXPECT_EQ(speed->value, 100);
    EXPECT_EQ(w.field()->text(), "2000");
    EXPECT_TRUE(debounced.empty());
}

} // namespace
} // namespace ui

/*
 * Checks what the slider's thumb shows, when the slider is enabled, which values reach its handler
 * and how accessibility reads it. Fractional starting values matter here, since the thumb and the
 * spoken text round while the announced number truncates.
 */
#include "edge_thickness_control.h"

#include <window_fixture.h>

#include <QAccessible>
#include <QAccessibleValueInterface>

namespace ui {
namespace {

class EdgeThicknessControlTest : public testing::WindowFixture
{};

TEST_F(EdgeThicknessControlTest, TheThumbShowsTheValueAndItsUnit)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // 64.6 is the case that tells rounding from truncation, which would show 64px.
    for (const Case& c : {Case{100, "100px"}, Case{20, "20px"}, Case{150, "150px"}, Case{64.6, "65px"}}) {
        SCOPED_TRACE(c.text);
        EdgeThicknessControl control(
            *instance, c.value, [](double) {}, std::nullopt, window());
        EXPECT_EQ(control.thumbText(), c.text);
    }
    // The positions 0 and 1 must give exactly the two ends of the range.
    const RectValueThumbShape scale(5, 1000, "%");
    EXPECT_EQ(scale.text(0), "5%");
    EXPECT_EQ(scale.text(1), "1000%");
    EXPECT_EQ(scale.preferredSize(), QSize(52, 24));
}

TEST_F(EdgeThicknessControlTest, IsDisabledWithoutAHandlerAndReportsEachValueWithOne)
{
    EdgeThicknessControl inert(*instance, 100, nullptr, std::nullopt, window());
    EXPECT_FALSE(inert.isEnabled());

    std::vector<double> values;
    EdgeThicknessControl control(
        *instance, 100, [&](double v) { values.push_back(v); }, std::nullopt, window());
    EXPECT_TRUE(control.isEnabled());
    EXPECT_EQ(control.minimum(), 20);
    EXPECT_EQ(control.maximum(), 150);
    EXPECT_EQ(control.singleStep(), 1);
    control.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    control.triggerAction(QAbstractSlider::SliderToMaximum);
    // The starting 100 is absent because the constructor sets it before connecting the handler.
    // One step gives 101, and the jump to the end gives 150.
    EXPECT_EQ(values, (std::vector<double>{101, 150}));
    EXPECT_EQ(control.thumbText(), "150px");
}

TEST_F(EdgeThicknessControlTest, AccessibilityAnnouncesTheTruncatedValueAndSpeaksItRoundedWithItsUnit)
{
    // With 100.6 the two readings differ: 100 when truncated, 101 when rounded.
    EdgeThicknessControl control(
        *instance, 100.6, [](double) {}, std::nullopt, window());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), 100);
    EXPECT_EQ(accessible->text(QAccessible::Value), "101px");
    EXPECT_EQ(EdgeThicknessControl::spokenValue(42.4), "42px");
}

} // namespace
} // namespace ui

/*
 * Checks the button's colours, press callback and tooltip delay by sending it enter and leave
 * events and moving simulated time. The events go straight to the widget, so the real pointer
 * plays no part.
 */
#include "hover_icon_button.h"

#include <window_fixture.h>

#include <QEnterEvent>
#include <QPixmap>
#include <QToolTip>

namespace ui {
namespace {

const QColor kColour = QColor::fromRgba(0xFFE8EEF4);
const QColor kHover = QColor::fromRgba(0xFF2F628C);

class HoverIconButtonTest : public testing::WindowFixture
{
protected:
    HoverIconButtonTest()
    {
        // The glyph is white, unlike either box colour. The colour is sampled at row 2, inside the
        // 4-pixel padding and above the icon, so the glyph cannot affect it.
        QPixmap glyph(16, 16);
        glyph.fill(Qt::white);
        button = new HoverIconButton(*instance,
                                     {.onPressed = [this] { ++presses; },
                                      .color = kColour,
                                      .hoverColor = kHover,
                                      .icon = QIcon(glyph),
                                      .tooltip = "New folder",
                                      .padding = QMargins(4, 4, 4, 4)},
                                     window());
        button->move(100, 100);
        button->resize(button->sizeHint());
        button->show();
        settle();
    }
    void enter()
    {
        QEnterEvent event(QPointF(2, 2), QPointF(102, 102), button->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(button, &event);
        settle();
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(button, &event);
        settle();
    }
    // The box's colour, just inside its rounded corner.
    QColor boxColour() { return button->grab().toImage().pixelColor(button->width() / 2, 2); }

    HoverIconButton* button = nullptr;
    int presses = 0;
};

TEST_F(HoverIconButtonTest, TakesItsHoverColourWhileHovered)
{
    // The 16-pixel icon plus 4 pixels of padding on both sides.
    EXPECT_EQ(button->size(), QSize(24, 24));
    EXPECT_EQ(boxColour(), kColour);
    enter();
    EXPECT_TRUE(button->hover());
    EXPECT_EQ(boxColour(), kHover);
    leave();
    EXPECT_FALSE(button->hover());
    EXPECT_EQ(boxColour(), kColour);
    clickCentre(button);
    EXPECT_EQ(presses, 1);
}

TEST_F(HoverIconButtonTest, ShowsItsTooltipAfterThreeHundredMillisecondsOfHovering)
{
    // The two waits add up to 400 ms, past the 300 ms delay, so a timer that survived the leave
    // would have shown the tooltip by the check.
    enter();
    advance(200);
    leave();
    advance(200);
    EXPECT_FALSE(QToolTip::isVisible()) << "leaving before the delay shows nothing";

    enter();
    // The second hover needs the full delay again: nothing shows at 299 ms, and one more
    // millisecond brings the tooltip.
    advance(HoverIconButton::kTooltipDelayMs - 1);
    EXPECT_FALSE(QToolTip::isVisible());
    advance(1);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "New folder");
}

} // namespace
} // namespace ui

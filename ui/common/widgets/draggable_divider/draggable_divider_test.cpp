/*
 * Checks the divider by sending it synthetic mouse events and by rendering it into an image. The
 * drag test collects the callback's values and the drawing test reads single pixels.
 */
#include "draggable_divider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace ui {
namespace {

void send(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(DraggableDivider, ReportsEachMoveWhilePressed)
{
    std::vector<double> moves;
    DraggableDividerSpec spec;
    spec.onMove = [&](double dx) { moves.push_back(dx); };
    QWidget page;
    auto* divider = new DraggableDivider(spec, &page);
    divider->setGeometry(10, 0, 3, 40);
    page.show();

    send(divider, QEvent::MouseMove, {1, 5}, Qt::NoButton, Qt::NoButton);
    send(divider, QEvent::MouseMove, {2, 5}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(moves.empty()) << "hovering does nothing";

    send(divider, QEvent::MouseButtonPress, {1, 5}, Qt::LeftButton, Qt::LeftButton);
    // Each step counts from the previous position, not from the press at 1: 6 - 1 = 5, 4.5 - 6 =
    // -1.5 and -20 - 4.5 = -24.5.
    for (double x : {6.0, 4.5, -20.0}) {
        send(divider, QEvent::MouseMove, {x, 8}, Qt::NoButton, Qt::LeftButton);
    }
    send(divider, QEvent::MouseButtonRelease, {-20, 8}, Qt::LeftButton, Qt::NoButton);
    send(divider, QEvent::MouseMove, {30, 8}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(moves, (std::vector<double>{5, -1.5, -24.5}));
    EXPECT_EQ(divider->cursor().shape(), Qt::SizeHorCursor);
}

TEST(DraggableDivider, DrawsOneLineInsideItsPadding)
{
    DraggableDivider divider({});
    // One pixel of line plus one of padding on either side.
    EXPECT_EQ(divider.sizeHint().width(), 3);
    divider.resize(3, 10);
    QImage image(3, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren leaves out the window background, so the padding stays transparent and its
    // alpha can be tested.
    divider.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(image.pixel(1, 5), 0xC8B1AFAFu);
    EXPECT_EQ(qAlpha(image.pixel(0, 5)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 5)), 0);
    // Row 0 belongs to the top padding, so even the line's own column is empty there.
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
}

} // namespace
} // namespace ui

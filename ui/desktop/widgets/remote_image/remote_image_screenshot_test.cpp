// The remote picture with the peer's cursor over it, as a user sees it, in its two layouts:
// <build>/screenshots/remote_image_offset.png (the frame fitted and placed by the canvas offset)
// and remote_image_scrollbar.png ("original" size with scroll bars, scrolled half-way).

#include "cursor_paint.h"
#include "image_paint.h"
#include "view_test_support.h"

#include <screenshot.h>

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace ui::remote_image {
namespace {

// A desktop-like test frame: a gradient, a grid every 80 px, windows and the frame's size.
QImage testFrame(QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(32, 72, 128));
    sky.setColorAt(1, QColor(120, 40, 110));
    painter.fillRect(frame.rect(), sky);
    painter.setPen(QColor(255, 255, 255, 60));
    for (int x = 0; x < size.width(); x += 80) {
        painter.drawLine(x, 0, x, size.height());
    }
    for (int y = 0; y < size.height(); y += 80) {
        painter.drawLine(0, y, size.width(), y);
    }
    const QColor windows[] = {QColor(236, 236, 236), QColor(250, 220, 120), QColor(150, 220, 170)};
    for (int i = 0; i < 3; ++i) {
        const QRect window(80 + i * 300, 80 + i * 120, 360, 220);
        painter.fillRect(window, windows[i]);
        painter.fillRect(window.adjusted(0, 0, 0, -196), QColor(60, 60, 60));
        painter.setPen(Qt::black);
        painter.drawText(window.adjusted(12, 36, 0, 0), QString("Window %1").arg(i + 1));
    }
    painter.fillRect(0, size.height() - 36, size.width(), 36, QColor(20, 20, 20, 220));
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, size.height() - 36, size.width() - 12, 36), Qt::AlignRight | Qt::AlignVCenter,
                     QString("%1 × %2").arg(size.width()).arg(size.height()));
    return frame;
}

// A 24 × 24 arrow, white with a black rim, its tip the hot spot (1, 1).
QImage arrow()
{
    QImage picture(24, 24, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(1, 1);
    path.lineTo(1, 19);
    path.lineTo(6, 14);
    path.lineTo(10, 22);
    path.lineTo(13, 21);
    path.lineTo(9, 13);
    path.lineTo(16, 13);
    path.closeSubpath();
    painter.setPen(QPen(Qt::black, 1.2));
    painter.setBrush(Qt::white);
    painter.drawPath(path);
    return picture;
}

// The page's stack: the picture, the remote cursor over it.
class Stack
{
public:
    Stack(QSize frameSize, QSize viewSize)
    {
        Display display;
        display.width = frameSize.width();
        display.height = frameSize.height();
        s.root->ffiModel.pi().displays.set({display});
        s.frame(testFrame(frameSize));
        s.remoteCursor("arrow", arrow(), QPointF(1, 1));
        window.resize(viewSize);
    }
    void show()
    {
        view = new ImagePaint(*s.root, s.flags(), {}, false, &window);
        view->resize(window.size());
        cursor = new CursorPaint(*s.root, s.zoomCursor, &window);
        cursor->resize(window.size());
        cursor->followScrollBarsOf(*view);
        window.show();
        QCoreApplication::processEvents();
    }

    Session s;
    QWidget window;
    ImagePaint* view = nullptr;
    CursorPaint* cursor = nullptr;
};

TEST(RemoteImageScreenshot, OffsetLayout)
{
    // 1280 × 800 fitted into 900 × 560 at 0.7: 896 × 560, two pixels in from the left.
    Stack stack(QSize(1280, 800), QSize(900, 560));
    stack.s.canvas({900, 560}, 2, 0, 0.7);
    stack.s.root->canvasModel.lastViewStyle.style = "adaptive";
    stack.s.root->cursorModel.x = 700;
    stack.s.root->cursorModel.y = 420;
    stack.show();
    EXPECT_EQ(stack.view->layout(), PictureLayout::offset);
    EXPECT_FALSE(testing::screenshot(stack.window, "remote_image_offset").empty());
}

TEST(RemoteImageScreenshot, ScrollBarLayout)
{
    // "original": 1280 × 800 in 900 × 560, scrolled half-way on both axes.
    Stack stack(QSize(1280, 800), QSize(900, 560));
    stack.s.canvas({900, 560}, -190, -120, 1, ScrollStyle::scrollbar);
    stack.s.root->canvasModel.lastViewStyle.style = "original";
    stack.s.root->cursorModel.x = 700;
    stack.s.root->cursorModel.y = 420;
    stack.show();
    ASSERT_EQ(stack.view->layout(), PictureLayout::scrollBars);
    auto& area = stack.view->scrollArea();
    area.horizontalScrollBar()->setValue(area.horizontalScrollBar()->maximum() / 2);
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    EXPECT_GT(stack.s.root->canvasModel.scrollX, 0);
    EXPECT_FALSE(testing::screenshot(stack.window, "remote_image_scrollbar").empty());
}

} // namespace
} // namespace ui::remote_image

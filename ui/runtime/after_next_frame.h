#pragma once

// Work for after a widget's next frame, run by a zero-delay timer of the scheduler unless the
// widget is gone by then. Qt paints only the widgets a repaint reaches: a widget covered by opaque
// children (a page under the image's viewport) gets no paint event of its own, so for it the
// frame is the update request its window handles after the widget's update.

#include "scheduler.h"

#include <QWidget>

#include <functional>

namespace ui {

// Once `widget` itself has painted.
void afterNextPaint(QWidget& widget, Scheduler& scheduler, std::function<void()> work);

// Once the window holding `widget` has drawn its next frame.
void afterNextFrame(QWidget& widget, Scheduler& scheduler, std::function<void()> work);

// Once the window has drawn its next frame with `widget` shown in it. A hidden widget (its window
// not shown yet, or a tab page behind another) waits for its show: a window shown with a picture
// already over the whole widget sends the widget no paint of its own.
void afterNextShownFrame(QWidget& widget, Scheduler& scheduler, std::function<void()> work);

} // namespace ui

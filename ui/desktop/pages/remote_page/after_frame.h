#pragma once

// Work for after the next frame of a widget's window. Qt paints only the widgets a repaint
// reaches: a page covered by opaque layers (the image's viewport) gets no paint event of its own,
// so the frame is the update request its window handles after the page's update.

#include <scheduler.h>

#include <QWidget>

#include <functional>

namespace ui {

// Runs `step` on the scheduler once the window holding `widget` has drawn its next frame, while
// the widget lives.
void afterNextFrame(QWidget& widget, Scheduler& scheduler, std::function<void()> step);

} // namespace ui

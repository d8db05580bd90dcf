#pragma once

// Counts the paint events of the widgets it watches.

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace ui::testing {

class PaintCounter : public QObject
{
public:
    int paints = 0;

    void watch(QWidget& widget) { widget.installEventFilter(this); }
    void unwatch(QWidget& widget) { widget.removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace ui::testing

#pragma once

// Keeps the canvas fitted to the image area: a new usable size of the area queues one update
// for after the frame (the canvas's view style, then the input model's image size), only while
// the updater lives.

#include <scheduler.h>

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace ui {

// Both dimensions positive and finite.
bool usableViewSize(double width, double height);

class ViewStyleUpdater : public QObject
{
public:
    using Update = std::function<void(QSizeF size)>;

    // Watches `area`'s size; `update` runs once per queued step with the last stored size.
    ViewStyleUpdater(QWidget& area, Scheduler& scheduler, Update update);
    ~ViewStyleUpdater() override;

    // A laid-out size of the area.
    void onLayout(QSizeF size);
    bool updatePending() const { return m_updatePending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_area;
    Scheduler& m_scheduler;
    Update m_update;
    std::optional<QSizeF> m_lastSize;
    bool m_updatePending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui

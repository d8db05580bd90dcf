#pragma once

// The circular progress indicator of loading boxes: an arc turning on the instance's scheduler.

#include <scheduler.h>

#include <QWidget>

namespace ui {

class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 36;
    static constexpr int kTickMs = 50;

    BusyIndicator(Scheduler& scheduler, QWidget* parent = nullptr);
    ~BusyIndicator() override;

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimerHandle m_timer;
    int m_angle = 0;
};

} // namespace ui

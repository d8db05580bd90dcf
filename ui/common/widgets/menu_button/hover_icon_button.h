#pragma once

// A small icon button on a rounded box (radius 8) that takes its hover colour while the pointer is
// over it, with a tooltip shown after 300 ms of hovering. The tooltip waits on the instance's
// scheduler: Qt's own wake-up delay is one style hint for the whole application.

#include <scheduler.h>
#include <ui_instance.h>

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QMargins>

#include <functional>

namespace ui {

class HoverIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr std::int64_t kTooltipDelayMs = 300;
    static constexpr int kCornerRadius = 8;

    struct Options
    {
        std::function<void()> onPressed{};
        QColor color{};
        QColor hoverColor{};
        QIcon icon{};
        QSize iconSize{16, 16};
        QString tooltip{};
        QMargins padding{};
    };

    HoverIconButton(UiInstance& instance, Options options, QWidget* parent = nullptr);
    ~HoverIconButton() override;

    bool hover() const { return m_hover; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHover(bool hover);

    Scheduler& m_scheduler;
    Options m_options;
    bool m_hover = false;
    TimerHandle m_tooltipTimer;
};

} // namespace ui

#pragma once

// The service status line: a coloured dot and the status text, then "Start service" while the
// service is stopped, or the setup-server link while it is ready on the public server. Its 1 s
// status task runs while the line is shown. GUI thread.

#include <service_status_task.h>
#include <ui_instance.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

namespace ui {

class OnlineStatusWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 42;
    static constexpr int kIncomingOnlyTextWidth = 226;
    static constexpr QRgb kOrange = 0xFFF5853B;
    static constexpr QRgb kRed = 0xFFE04F5F;
    static constexpr QRgb kGreen = 0xFF32BEA6;

    // `onBuild` runs before each build of the status text.
    explicit OnlineStatusWidget(UiInstance& instance, std::function<void()> onBuild = {}, QWidget* parent = nullptr);
    ~OnlineStatusWidget() override;

    // The running task; none while the line is not shown.
    ServiceStatusTask* task() const { return m_task.get(); }
    QColor dotColor() const { return m_dotColor; }
    QLabel* text() const { return m_text; }
    QPushButton* startServiceLink() const { return m_startService; }
    QWidget* setupServerLink() const { return m_setupServer; }

    // Builds the line again from the flags and the status.
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool serviceStopped() const;

    UiInstance& m_instance;
    std::function<void()> m_onBuild;
    const bool m_incomingOnly;
    std::unique_ptr<ServiceStatusTask> m_task;
    QColor m_dotColor;
    QWidget* m_dot;
    QLabel* m_text;
    QPushButton* m_startService;
    QWidget* m_setupServer;
};

} // namespace ui

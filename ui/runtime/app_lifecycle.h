#pragma once

// The application's lifecycle as the window's views see it: `resumed` when the application
// becomes active again after it was inactive, hidden or suspended. Fed by the application's state
// changes; tests feed `setState` themselves.

#include <ui_instance.h>

#include <QObject>

namespace ui {

class AppLifecycle : public QObject
{
    Q_OBJECT

public:
    AppLifecycle();

    void setState(Qt::ApplicationState state);
    Qt::ApplicationState state() const { return m_state; }

Q_SIGNALS:
    void resumed();
    // Every change of the state (the remote page's keyboard grab follows them all).
    void stateChanged(Qt::ApplicationState state);

private:
    Qt::ApplicationState m_state = Qt::ApplicationActive;
};

// The instance's lifecycle, made on first use.
AppLifecycle& appLifecycle(UiInstance& instance);

} // namespace ui

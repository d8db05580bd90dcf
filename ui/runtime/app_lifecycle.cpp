#include "app_lifecycle.h"

#include <QGuiApplication>

namespace ui {

AppLifecycle::AppLifecycle()
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_state = app->applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::setState);
    }
}

void AppLifecycle::setState(Qt::ApplicationState state)
{
    const bool resuming = state == Qt::ApplicationActive && m_state != Qt::ApplicationActive;
    const bool changing = state != m_state;
    m_state = state;
    if (changing) {
        Q_EMIT stateChanged(state);
    }
    if (resuming) {
        Q_EMIT resumed();
    }
}

AppLifecycle& appLifecycle(UiInstance& instance)
{
    return instance.registry().permanent<AppLifecycle>("app_lifecycle");
}

} // namespace ui

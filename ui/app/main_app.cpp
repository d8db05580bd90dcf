/*
 * Builds the main widget and keeps two pieces of state in step with application events. MainApp
 * puts a DesktopTabPage inside a RefreshWrapper and filters events for palette and theme changes,
 * while ShiftKeyListener tracks the left Shift key for the peer tabs. Both filters sit on qApp and
 * return false, so they observe events without consuming them.
 */
#include "main_app.h"

#include <desktop_tab_page.h>
#include <ffi.h>
#include <platform_ffi.h>
#include <theme.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace ui {

ShiftKeyListener::ShiftKeyListener(QWidget* view, PeerTabModel& model)
    : QObject(view)
    , m_view(view)
    , m_model(model)
{
    // Installed on the application, not the view, to see keys that go to child widgets.
    qApp->installEventFilter(this);
}

bool ShiftKeyListener::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf is false for the view itself, hence the separate comparison. Keys for
    // non-widget objects or widgets outside the view are ignored.
    if (!widget || (widget != m_view && !m_view->isAncestorOf(widget))) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat is skipped because a held key can send repeated releases, which would clear the
    // state while Shift is still down.
    if (key->nativeVirtualKey() == kShiftLeftKeysym && !key->isAutoRepeat()) {
        m_model.setShiftDown(event->type() == QEvent::KeyPress);
    }
    return false;
}

MainApp::MainApp(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("mainApp");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The factory captures the instance by reference, so the instance must outlive the wrapper.
    m_wrapper = new RefreshWrapper([&instance](QWidget* p) -> QWidget* { return new DesktopTabPage(instance, p); },
                                   instance.windowId ? std::to_string(*instance.windowId) : std::string("main"), this);
    layout->addWidget(m_wrapper);
    if (auto global = instance.registry().find<FFI>()) {
        // Owned by this widget as its QObject parent, so nothing else has to delete it.
        new ShiftKeyListener(this, global->peerTabModel);
    }
    qApp->installEventFilter(this);
}

bool MainApp::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on qApp sees events for other objects too; this test limits the reaction to the
    // application's own.
    if (watched == qApp &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        onPlatformBrightnessChanged();
    }
    return false;
}

void MainApp::onPlatformBrightnessChanged()
{
    // An explicit light or dark preference wins over the platform.
    if (MyTheme::getThemeModePreference(m_instance) != ThemeMode::system) {
        return;
    }
    const ThemeMode mode = isPaletteDark(QApplication::palette()) ? ThemeMode::dark : ThemeMode::light;
    MyTheme::currentMode(m_instance).set(mode);
    if (m_instance.desktopType == DesktopType::main) {
        // The instance and name are parameters, not captures: a coroutine keeps its parameters in
        // its frame, while captures would die with the temporary lambda. A failed call is only
        // logged, and the mode set above stays.
        m_instance.spawn(
            [](UiInstance& instance, std::string name) -> Task<void> {
                auto changed = co_await callCore(instance, [&](auto& core) { return core.mainChangeTheme(name); });
                if (!changed) {
                    log::warn("ui::app", "mainChangeTheme failed: " + changed.error().message);
                }
            }(m_instance, themeModeName(mode)),
            "mainChangeTheme");
    }
}

} // namespace ui

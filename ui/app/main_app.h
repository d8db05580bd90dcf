#pragma once

// The root view of the main window: the window's root inside a RefreshWrapper, a listener of the
// platform's brightness, and the left-Shift listener of the peer views.

#include "refresh_wrapper.h"

#include <ui_instance.h>

#include <QWidget>

namespace ui {

class PeerTabModel;

// Left Shift presses and releases reach the peer-tab model; every other key is ignored.
class ShiftKeyListener : public QObject
{
    Q_OBJECT

public:
    // X11's Shift_L keysym, as QKeyEvent::nativeVirtualKey() carries it.
    static constexpr quint32 kShiftLeftKeysym = 0xFFE1;

    ShiftKeyListener(QWidget* view, PeerTabModel& model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_view;
    PeerTabModel& m_model;
};

class MainApp : public QWidget
{
    Q_OBJECT

public:
    MainApp(UiInstance& instance, QWidget* parent = nullptr);

    // Re-reads the palette's brightness; Qt calls it on palette and theme changes, tests directly.
    void onPlatformBrightnessChanged();
    RefreshWrapper* wrapper() const { return m_wrapper; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UiInstance& m_instance;
    RefreshWrapper* m_wrapper;
};

} // namespace ui

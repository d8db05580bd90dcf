#pragma once

// What the toolbar panel window draws: the bar's values from the main window as a vertical
// floating session bar at the top centre, clipped to a stadium with an outline, its labels as
// the main window translated them (a key without one shows the key), light or dark as the main
// window is, without tooltips, on a transparent background. Each press becomes an action for
// the main window; the panel has no menu of its own.

#include "session_toolbar_view.h"
#include "toolbar_panel_messages.h"

#include <QWidget>

#include <functional>

namespace ui {

class ToolbarPanelView : public QWidget
{
    Q_OBJECT

public:
    using Send = std::function<void(const PanelAction&)>;

    ToolbarPanelView(PanelState state, Send send, QWidget* parent = nullptr);

    const PanelState& state() const { return m_state; }
    SessionToolbarView& bar() { return *m_bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PanelState m_state;
    SessionToolbarView* m_bar = nullptr;
};

} // namespace ui

#pragma once

// The peer pane's search: collapsed, a search icon that expands it; expanded, a rounded box
// 140 px wide with the icon, the pane's shared search field (peerSearchTextController, which
// feeds peerSearchText) and a close button that clears the text and collapses the bar. The field
// takes the focus when shown, shows the hint "Search ID" only without the focus and selects its
// whole text on every focus change. GUI thread.

#include "hover_action.h"

#include <scheduler.h>
#include <ui_instance.h>

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace ui {

class PeerSearchBar : public QWidget
{
public:
    static constexpr int kExpandedWidth = 140;

    explicit PeerSearchBar(UiInstance& instance, QWidget* parent = nullptr);
    ~PeerSearchBar() override;

    bool expanded() const { return m_expanded; }
    bool focused() const { return m_focused; }
    HoverAction& searchButton() { return *m_searchButton; }
    HoverAction* closeButton() const { return m_close; }
    // The shared field while expanded, else null.
    QLineEdit* field() const { return m_expanded ? m_field.data() : nullptr; }
    void expand();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void releaseField();
    void refreshHint();

    UiInstance& m_instance;
    bool m_expanded = false;
    bool m_focused = false;
    QHBoxLayout* m_row;
    HoverAction* m_searchButton;
    QWidget* m_box;
    HoverAction* m_close = nullptr;
    QPointer<QLineEdit> m_field;
    TimerHandle m_selectAll;
};

} // namespace ui

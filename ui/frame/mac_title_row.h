#pragma once

// A title row for content that becomes the window's title area when no tab strip is shown (the
// home page). Without the unified title bar it is its child unchanged. With it, while no `main`
// tab model with more than one tab is registered, the child sits in a row of the title height,
// clear of the window buttons, and the row drags the window and takes double clicks (outside full
// screen); once the strip is the title area, the row keeps the title height or collapses.

#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace ui {

class DesktopTabController;

class MacTitleRow : public QWidget
{
    Q_OBJECT

public:
    enum class Mode
    {
        // Not unified: the child as it is.
        plain,
        // The window's title area: padded, title height, drag and double-click area.
        titleRow,
        // The tab strip is the title area: the child in the title height.
        besideTabs,
        // The tab strip is the title area and the row collapses.
        collapsed,
    };

    // `leadingInset`: room the child already leaves at its left.
    MacTitleRow(UiInstance& instance, QWidget* child, double leadingInset = 0, bool collapseWhenTabsShown = false,
                QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    // The room left of the child.
    int leadingPadding() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void watchTabs();
    // The title row outside full screen drags the window and takes taps.
    bool dragArea() const;

    UiInstance& m_instance;
    QWidget* m_child;
    double m_leadingInset;
    bool m_collapseWhenTabsShown;
    QHBoxLayout* m_row;
    Mode m_mode = Mode::plain;
    const DesktopTabController* m_watched = nullptr;
};

} // namespace ui

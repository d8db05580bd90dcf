/*
 * Holds a child widget in a row whose height, left padding and visibility follow the window's
 * title area state and the registered tab model. A change of these inputs runs refresh(), which
 * settles the mode first and derives the geometry from it. leadingPadding() and dragArea() read
 * that stored mode, and the mouse handlers use dragArea() to decide whether a press also drags the
 * window, before QWidget gets the event.
 */
#include "mac_title_row.h"

#include "desktop_tab.h"
#include "mac_title_area.h"

#include <desktop_tab_controller.h>

#include <QHBoxLayout>
#include <QMouseEvent>

#include <algorithm>

namespace ui {

MacTitleRow::MacTitleRow(UiInstance& instance, QWidget* child, double leadingInset, bool collapseWhenTabsShown,
                         QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_child(child)
    , m_leadingInset(leadingInset)
    , m_collapseWhenTabsShown(collapseWhenTabsShown)
{
    setObjectName("macTitleRow");
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    m_child->setParent(this);
    m_row->addWidget(m_child);
    auto& area = macTitleArea(instance);
    for (RxBase* input :
         std::initializer_list<RxBase*>{&area.unified, &area.fullScreen, &area.height, &area.windowButtonsWidth}) {
        connect(input, &RxBase::changed, this, [this] { refresh(); });
    }
    refresh();
}

// Runs on each refresh, since a model can be registered after the row is built; it is then found
// at the next title area change. The m_watched check keeps repeated refreshes from connecting
// twice.
void MacTitleRow::watchTabs()
{
    auto controller = m_instance.registry().find<DesktopTabController>();
    if (!controller || controller.get() == m_watched) {
        return;
    }
    // The tab model is registered once per window and lives as long as it.
    m_watched = controller.get();
    connect(&controller->changes, &RxBase::changed, this, [this] { refresh(); });
}

void MacTitleRow::refresh()
{
    watchTabs();
    auto& area = macTitleArea(m_instance);
    auto controller = m_instance.registry().find<DesktopTabController>();
    const bool stripIsTitle = controller && controller->tabType() == DesktopTabType::main && controller->length() > 1;
    if (!area.unified.get()) {
        m_mode = Mode::plain;
    } else if (!stripIsTitle) {
        m_mode = Mode::titleRow;
    } else {
        m_mode = m_collapseWhenTabsShown ? Mode::collapsed : Mode::besideTabs;
    }
    // The mode must be settled by here: leadingPadding() below reads m_mode, so a stale value
    // would pad for the former mode.
    setVisible(m_mode != Mode::collapsed);
    if (m_mode == Mode::plain) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(int(area.height.get()));
    }
    m_row->setContentsMargins(leadingPadding(), 0, 0, 0);
}

int MacTitleRow::leadingPadding() const
{
    if (m_mode != Mode::titleRow || macTitleArea(m_instance).fullScreen.get()) {
        return 0;
    }
    // Buttons 78 wide, a gap of 8 and an inset of 10 give 76; an inset of 200 would give -114,
    // which becomes 0.
    return std::max(0, int(macTitleArea(m_instance).windowButtonsWidth.get() + 8 - m_leadingInset));
}

bool MacTitleRow::dragArea() const
{
    return m_mode == Mode::titleRow && !macTitleArea(m_instance).fullScreen.get();
}

void MacTitleRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragArea()) {
        // Maximize and dragging go through the main-window control: the home page's window.
        onTitleAreaTap(m_instance, true);
        startDragging(m_instance, true);
    }
    QWidget::mousePressEvent(event);
}

void MacTitleRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragArea()) {
        setMovable(m_instance, true);
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace ui

#pragma once

// The lower part of a file pane: the sortable header with its draggable column borders and the
// rows of the folder (a QListView of uniform 30 px rows over FileListModel, built lazily, in
// NoSelection mode: the selection is drawn from SelectedItems). Clicks select by the physical
// Control and Shift keys, a double click opens, typed characters select by name, and a secondary
// click offers "Rename".

#include "file_list_model.h"
#include "file_pane_rules.h"

#include <file_controller.h>
#include <list_search.h>
#include <popup_menu.h>
#include <rx.h>
#include <ui_instance.h>

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace ui::ft {

class FileListHeader;

class FileListView : public QWidget
{
    Q_OBJECT

public:
    struct Links
    {
        // The peer's version, for the "Rename" entry.
        std::function<std::string()> peerVersion;
        // The system's double-click interval, asked at each click.
        std::function<std::int64_t()> doubleClickInterval;
        // Opens the context menu; the task ends when it closes. Tests answer it here.
        std::function<Task<void>(PopupMenuItems items, QPoint globalPos)> showMenu;
    };

    FileListView(UiInstance& instance, FileController& controller, Rx<std::string>& searchText, Links links,
                 QWidget* parent = nullptr);
    ~FileListView() override;

    FileListModel& model() { return m_model; }
    QListView& list() { return *m_list; }
    QWidget& header();
    // The arrow the header shows on a column: up (true), down (false) or none.
    std::optional<bool> headerArrow(SortBy column) const;
    ColumnWidths& widths() { return m_widths; }
    const TimeoutStringBuffer& typeBuffer() const { return m_search->buffer(); }

    // The clicks of a person, by row of the shown entries.
    void primaryClick(int row, Qt::KeyboardModifiers modifiers);
    void secondaryClick(int row, QPoint globalPos);
    // The type-to-select buffer's answer to a typed character.
    void typed(ListSearchAction action, const QString& buffer);
    // Selects `entry` and scrolls to its row when the filter shows it.
    void jumpTo(const EntryPtr& entry);
    // The pointer over the rows: the cell's text shows as a tooltip after 500 ms of hovering.
    void hover(QPoint viewportPos);
    // The tooltip shown last, as rich text (the peer's characters escaped).
    const QString& shownTooltip() const { return m_shownTooltip; }

    static constexpr std::int64_t kTooltipDelayMs = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void reload();
    void applyWidths();

    UiInstance& m_instance;
    FileController& m_controller;
    Rx<std::string>& m_searchText;
    Links m_links;
    FileListModel m_model;
    ColumnWidths m_widths;
    DoubleClickTracker m_clicks;
    FileListHeader* m_header = nullptr;
    QListView* m_list = nullptr;
    ListSearchActionListener* m_search = nullptr;
    QPoint m_menuPress;
    QString m_pendingTooltip;
    QString m_shownTooltip;
    TimerHandle m_tooltipTimer;
    TaskSet m_tasks;
};

} // namespace ui::ft

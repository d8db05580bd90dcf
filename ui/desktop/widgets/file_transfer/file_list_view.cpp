/*
 * Paints and drives the header and rows of one file pane. The listing, sort key, search text and
 * selection live outside the widget, and their change signals reload the model, redraw the arrows
 * or repaint the rows. Mouse events on the list's viewport are caught in an event filter, turned
 * into a row number and passed to the click handlers. Header and row delegate read one shared
 * ColumnWidths, so a divider drag or a resize changes the numbers first and then calls applyWidths
 * to show them. Coroutines started by clicks run in a task set that the destructor closes.
 */
#include "file_list_view.h"

#include "pane_icons.h"

#include <draggable_divider.h>
#include <icon_set.h>
#include <shared_assets.h>
#include <theme.h>
#include <translate_options.h>
#include <ui_log.h>
#include <window_names.h>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace ui::ft {

namespace {

constexpr int kHeaderHeight = 25;
// Counted both by the delegate's cell layout and by the column test in hover; the two have to
// agree.
constexpr int kCellGap = 2;
constexpr int kIconSize = 16;

// The theme is asked on each call and not stored, so colours are looked up at paint time.
QColor accent(UiInstance& instance)
{
    return MyTheme::current(instance).scheme.primary;
}

QColor cardColor(UiInstance& instance)
{
    return MyTheme::current(instance).scheme.surfaceContainerLowest;
}

// One header cell: its label elided on one line and, for the sorted column, the direction arrow.
class HeaderCell : public QWidget
{
public:
    // The cell does not know its sort key: it reports a tap through onTap, and its arrow changes
    // through setArrow alone.
    HeaderCell(UiInstance& instance, QString label, std::function<void()> onTap)
        : m_instance(instance)
        , m_label(std::move(label))
        , m_onTap(std::move(onTap))
    {
        setFixedHeight(kHeaderHeight);
    }

    void setArrow(std::optional<bool> ascending)
    {
        // No value means not sorted by this column, true draws the up arrow and false the down
        // arrow.
        m_arrow = ascending;
        update();
    }
    std::optional<bool> arrow() const { return m_arrow; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The arrow's room is taken off the label before eliding. A 100 px cell leaves 100 - 6 -
        // 18 = 76 px of text with an arrow and 94 px without.
        const int arrowRoom = m_arrow ? kIconSize + 2 : 0;
        QRect text = rect().adjusted(6, 0, -arrowRoom, 0);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_label, Qt::ElideRight, text.width()));
        if (m_arrow) {
            // The arrow sits right behind the text. In that 100 px cell a 40 px label puts it at 6
            // + 40 + 2 = 48; an elided label puts it at 6 + 76 + 2 = 84, so it ends exactly at the
            // cell's edge.
            const int textWidth = std::min(fontMetrics().horizontalAdvance(m_label), text.width());
            painter.drawPixmap(
                QPoint(text.left() + textWidth + 2, (height() - kIconSize) / 2),
                glyphPixmap(*m_arrow ? icons::kArrowUpward : icons::kArrowDownward, accent(m_instance), kIconSize));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt keeps sending events to the pressed widget, so a release can arrive from outside the
        // cell; the rectangle test drops that tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_onTap();
        }
    }

private:
    UiInstance& m_instance;
    QString m_label;
    std::function<void()> m_onTap;
    std::optional<bool> m_arrow;
};

// Draws a row: rounded, the accent colour when selected, the icon, name, time and size cells.
class FileRowDelegate : public QStyledItemDelegate
{
public:
    // Model and widths are held by reference, so a new width needs no call to the delegate, just a
    // repaint.
    FileRowDelegate(UiInstance& instance, const FileListModel& model, const ColumnWidths& widths, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_instance(instance)
        , m_model(model)
        , m_widths(widths)
    {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // jumpTo turns a row into a scroll position with the same constant, so the height must
        // stay equal for each row.
        return {option.rect.width(), kPaneRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const EntryPtr entry = m_model.entryAt(index.row());
        if (!entry) {
            return;
        }
        const bool selected = index.data(FileListModel::SelectedRole).toBool();
        const QColor text = selected ? QColor(Qt::white) : option.palette.color(QPalette::WindowText);
        const QColor secondary = selected ? QColor(255, 255, 255, 220) : QColor(Qt::gray);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on pixel centres, which keeps it sharp under
        // antialiasing and inside the row.
        const QRectF row = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(row, 5, 5);
        painter->fillPath(shape, selected ? accent(m_instance) : cardColor(m_instance));
        if (index.data(FileListModel::MenuOpenRole).toBool()) {
            painter->setPen(QPen(accent(m_instance), 1));
            painter->drawPath(shape);
        }

        const QRect r = option.rect;
        const int nameWidth = int(m_widths.name);
        const int modifiedWidth = int(m_widths.modified);
        QRect nameCell(r.left(), r.top(), nameWidth, r.height());
        // QRect::right() is the last pixel inside, hence the + 1. With widths 200 and 150 in a 500
        // px row starting at 0, the name ends at 199, the modified cell covers 202 to 351, and the
        // size cell starts at 354 with 499 - 351 - 2 = 146 px, up to the row's edge. The max keeps
        // the width from going negative when the columns fill the row.
        QRect modifiedCell(nameCell.right() + 1 + kCellGap, r.top(), modifiedWidth, r.height());
        QRect sizeCell(modifiedCell.right() + 1 + kCellGap, r.top(),
                       std::max(0, r.right() - modifiedCell.right() - kCellGap), r.height());

        const QRect iconRect(nameCell.left() + 4, r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize);
        if (entry->isDrive()) {
            painter->setOpacity(0.7);
            // Scaled into a 32 x 32 box and drawn at half that size, which keeps detail on
            // high-density screens. Keeping the aspect ratio can leave one side shorter, so the
            // target is centred in the icon's place.
            const QImage drive =
                iconHardDrive().scaled(iconRect.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QRect target(QPoint(), drive.size() / 2);
            target.moveCenter(iconRect.center());
            painter->drawImage(target, drive);
            // Reset by hand because the texts below use the same painter; restore() comes too late
            // for them.
            painter->setOpacity(1);
        } else {
            painter->drawPixmap(iconRect.topLeft(), glyphPixmap(entry->isFile() ? icons::kDescription : icons::kFolder,
                                                                selected ? Qt::white : accent(m_instance), kIconSize));
        }
        // Control characters, right-to-left marks and very long names stay on one elided line.
        QFont font = option.font;
        painter->setFont(font);
        painter->setPen(text);
        // The icon ends 20 px into the cell, so starting the text at 26 leaves a gap of 6.
        const QRect nameText = nameCell.adjusted(kIconSize + 10, 0, -4, 0);
        const QString name = QString::fromStdString(nonBreaking(entry->name));
        painter->drawText(nameText, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(font).elidedText(name, Qt::ElideRight, nameText.width()));

        painter->setPen(secondary);
        QFont small = font;
        small.setPixelSize(12);
        painter->setFont(small);
        const QString modified = index.data(FileListModel::ModifiedRole).toString();
        painter->drawText(modifiedCell.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          QFontMetrics(small).elidedText(modified, Qt::ElideRight, modifiedCell.width() - 4));
        small.setPixelSize(10);
        painter->setFont(small);
        painter->drawText(sizeCell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          index.data(FileListModel::SizeRole).toString());
        // The view draws its rows with one painter, so pen, font and render hint must not leak
        // into the next row.
        painter->restore();
    }

private:
    UiInstance& m_instance;
    const FileListModel& m_model;
    const ColumnWidths& m_widths;
};

} // namespace

// The header row: Name, a border, Modified, a border and Size in the rest.
class FileListHeader : public QWidget
{
public:
    // The divider callbacks keep `widths` by reference and a copy of onWidths, so the caller's
    // ColumnWidths has to live as long as the header.
    FileListHeader(UiInstance& instance, FileController& controller, ColumnWidths& widths,
                   std::function<void()> onWidths)
        : m_controller(controller)
    {
        setFixedHeight(kHeaderHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        const auto cell = [&](SortBy key, const char* label) {
            auto* c = new HeaderCell(instance, QString::fromStdString(translate(instance, label)), [this, key] {
                // The new direction is worked out from the tapped key and the sort in force, so it
                // must be computed before changeSortStyle replaces that sort.
                const bool ascending = nextSortAscending(key, m_controller.sortBy.get(), m_controller.sortAscending);
                m_controller.changeSortStyle(key, ascending);
                // The view listens to sortBy and not to sortAscending, so a tap that flips the
                // direction alone is shown by this call.
                refreshArrows();
            });
            m_cells.push_back({key, c});
            return c;
        };
        // The member pointers name the two columns beside a border, which lets one lambda serve
        // both borders. onWidths runs only when onDrag returns true.
        const auto border = [&widths, onWidths](double ColumnWidths::*left, double ColumnWidths::*right) {
            DraggableDividerSpec spec;
            spec.onMove = [&widths, onWidths, left, right](double dx) {
                if (widths.onDrag(widths.*left, widths.*right, dx)) {
                    onWidths();
                }
            };
            auto* divider = new DraggableDivider(std::move(spec));
            divider->setObjectName("columnBorder");
            return divider;
        };
        m_name = cell(SortBy::name, "Name");
        m_modified = cell(SortBy::modified, "Modified");
        row->addWidget(m_name);
        row->addWidget(border(&ColumnWidths::name, &ColumnWidths::modified));
        row->addWidget(m_modified);
        row->addWidget(border(&ColumnWidths::modified, &ColumnWidths::size));
        // The last cell has a stretch factor and no fixed width: it takes what the other two and
        // the borders leave, so applyWidths does not touch it.
        row->addWidget(cell(SortBy::size, "Size"), 1);
        refreshArrows();
    }

    void applyWidths(const ColumnWidths& widths)
    {
        // Truncated the same way as in the delegate, for example 200.7 to 200, so header and row
        // cells use equal widths.
        m_name->setFixedWidth(int(widths.name));
        m_modified->setFixedWidth(int(widths.modified));
    }

    void refreshArrows()
    {
        // Visits each cell, so the arrow of the previously sorted column is removed in the same
        // pass that sets the new one.
        for (auto& [key, c] : m_cells) {
            c->setArrow(key == m_controller.sortBy.get() ? std::optional<bool>(m_controller.sortAscending)
                                                         : std::nullopt);
        }
    }

    // The direction arrow of a column: up for ascending, none when not sorted by it.
    std::optional<bool> arrowOf(SortBy key) const
    {
        for (const auto& [k, c] : m_cells) {
            if (k == key) {
                return c->arrow();
            }
        }
        return std::nullopt;
    }

private:
    FileController& m_controller;
    std::vector<std::pair<SortBy, HeaderCell*>> m_cells;
    HeaderCell* m_name = nullptr;
    HeaderCell* m_modified = nullptr;
};

// Members are initialized in their declaration order, which puts m_links before m_clicks. The
// interval is therefore asked through m_links, as `links` has been moved from by then.
FileListView::FileListView(UiInstance& instance, FileController& controller, Rx<std::string>& searchText, Links links,
                           QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(controller)
    , m_searchText(searchText)
    , m_links(std::move(links))
    , m_model(controller.selectedItems())
    , m_clicks(instance.scheduler().nowMs(), m_links.doubleClickInterval())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new FileListHeader(instance, controller, m_widths, [this] { applyWidths(); });
    column->addWidget(m_header);
    m_list = new QListView;
    m_list->setObjectName("fileList");
    m_list->setModel(&m_model);
    m_list->setItemDelegate(new FileRowDelegate(instance, m_model, m_widths, m_list));
    // Lets the view measure one row and use that size for all of them, which holds because
    // sizeHint gives a fixed height.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the scroll bar count in pixels; jumpTo depends on that unit.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, Qt sends move events only while a button is held, and hover would never
    // see a plain pointer movement.
    m_list->setMouseTracking(true);
    // A scroll area receives its mouse events on the viewport, so a filter on the list itself
    // would miss them.
    m_list->viewport()->installEventFilter(this);
    column->addWidget(m_list, 1);
    m_search = new ListSearchActionListener(
        *m_list, instance.scheduler(), [this](const QString& text) { typed(ListSearchAction::next, text); },
        [this](const QString& text) { typed(ListSearchAction::search, text); });

    connect(&controller.directory, &RxBase::changed, this, [this] { reload(); });
    connect(&m_searchText, &RxBase::changed, this, [this] { reload(); });
    connect(&controller.sortBy, &RxBase::changed, this, [this] { m_header->refreshArrows(); });
    connect(&controller.selectedItems().items, &RxBase::changed, this, [this] { m_model.selectionChanged(); });
    // The signals tell of later changes only; the listing already there is loaded here.
    reload();
}

QWidget& FileListView::header()
{
    return *m_header;
}

std::optional<bool> FileListView::headerArrow(SortBy column) const
{
    return m_header->arrowOf(column);
}

FileListView::~FileListView()
{
    // Running tasks hold pointers to this view, so their set is closed while the members still
    // exist.
    m_tasks.close();
}

void FileListView::reload()
{
    m_model.setEntries(m_controller.directory.get(), m_searchText.get());
    // A new listing can come with a new sort direction, which has no signal of its own here.
    m_header->refreshArrows();
}

void FileListView::applyWidths()
{
    m_header->applyWidths(m_widths);
    // The header cells need their widths set, while the rows read m_widths as they paint and need
    // only a repaint.
    m_list->viewport()->update();
}

void FileListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The proportions are taken from the width of the top-level window, not of this pane.
    m_widths.handleColumnProportions(window()->width());
    applyWidths();
}

void FileListView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Gives the keyboard to the list under the pointer, so type-to-select works there without a
    // click.
    m_list->setFocus();
}

// A null entry, as for a click below the last row, leaves the selection unchanged. The first click
// of a pair goes on to the selection rules; if the tracker takes the next one as a double click,
// it opens the entry instead.
void FileListView::primaryClick(int row, Qt::KeyboardModifiers modifiers)
{
    const EntryPtr entry = m_model.entryAt(row);
    if (!entry) {
        return;
    }
    auto& selection = m_controller.selectedItems();
    if (m_clicks.check(entry, m_instance.scheduler().nowMs(), m_links.doubleClickInterval())) {
        // The lambda captures nothing because a coroutine lambda's captures die with the temporary
        // closure; its parameters live in the coroutine's own frame. The path is copied for the
        // same reason.
        m_tasks.spawn(
            [](FileController& controller, std::string path) -> Task<void> {
                co_await controller.openDirectory(std::move(path));
            }(m_controller, entry->path),
            "ftOpenByDoubleClick");
        selection.clear();
        return;
    }
    // The rules get the shown entries, so a click is judged against the rows on screen and not
    // those the filter hides.
    onSelectedChanged(selection, m_model.shown(), entry, clickKeys(modifiers));
}

// Opens a menu only for an entry that offersRename accepts, given the peer's version; otherwise
// the click does nothing. The selection is not touched.
void FileListView::secondaryClick(int row, QPoint globalPos)
{
    const EntryPtr entry = m_model.entryAt(row);
    if (!entry) {
        return;
    }
    const int cmp = versionCmp(m_instance, m_links.peerVersion(), kRenameMinimumVersion);
    if (!offersRename(*entry, cmp)) {
        return;
    }
    PopupMenuItems items;
    auto* label = new QLabel(QString::fromStdString(translate(m_instance, "Rename")));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(accent(m_instance).name()));
    // The action holds its own copy of the entry pointer, so it renames the clicked entry even if
    // the listing is replaced while the menu is open.
    items.push_back(std::make_unique<PopupMenuItem>(
        m_instance, label, PopupMenuItem::Options{.onTap = [this, entry] {
            m_tasks.spawn(m_controller.renameAction(entry, m_controller.isLocal), "ftRename");
        }}));
    // Set before the menu opens so that the delegate outlines the row; the task below removes the
    // mark after the wait.
    m_model.setMenuEntry(entry);
    m_tasks.spawn(
        [](FileListView* self, PopupMenuItems menu, QPoint at) -> Task<void> {
            co_await self->m_links.showMenu(std::move(menu), at);
            // The mark goes when the menu closes, whatever closed it; the listing may be new.
            self->m_model.setMenuEntry(nullptr);
        }(this, std::move(items), globalPos),
        "ftContextMenu");
}

void FileListView::typed(ListSearchAction action, const QString& buffer)
{
    // Over the whole folder at the moment of the key, also the entries the filter hides.
    const auto& folder = m_controller.directory.get()->entries;
    auto& selection = m_controller.selectedItems();
    const auto result = typeToSelect(action, buffer.toStdString(), folder, selection);
    // A target takes precedence over clearing; with neither, the selection stays as it was.
    if (result.target) {
        jumpTo(result.target);
    } else if (result.clearSelection) {
        selection.clear();
    }
}

void FileListView::jumpTo(const EntryPtr& entry)
{
    // Looks in the whole folder and in the shown rows; without a row there is nothing to scroll
    // to.
    const auto row =
        jumpToEntry(m_controller.selectedItems(), m_controller.directory.get()->entries, m_model.shown(), entry);
    if (row) {
        auto* bar = m_list->verticalScrollBar();
        // Puts the row at the top of the view where the range allows. With 30 px rows, row 10 asks
        // for 300, and a maximum of 200 limits it to 200.
        bar->setValue(std::clamp(*row * kPaneRowHeight, bar->minimum(), bar->maximum()));
    }
}

// Finds the column from x alone. With widths 200 and 150, x below 200 is the name, below 352 the
// time, and the rest the size.
void FileListView::hover(QPoint viewportPos)
{
    const EntryPtr entry = m_model.entryAt(m_list->indexAt(viewportPos).row());
    QString text;
    if (entry) {
        const int x = viewportPos.x();
        if (x < int(m_widths.name)) {
            text = QString::fromStdString(entry->name);
        } else if (x < int(m_widths.name + m_widths.modified) + kCellGap) {
            text = QString::fromStdString(modifiedCellText(*entry));
        } else {
            text = QString::fromStdString(sizeCellText(*entry));
        }
    }
    // Empty space or a blank cell drops the waiting text, so coming back to the same cell starts a
    // new wait.
    if (text.trimmed().isEmpty()) {
        m_pendingTooltip.clear();
        m_tooltipTimer = {};
        return;
    }
    // Compares text, not position: movement within a cell does not restart the delay, nor does
    // moving to a row with the same text.
    if (text == m_pendingTooltip) {
        return;
    }
    m_pendingTooltip = text;
    // The callback reads the pending text when it fires but shows it at the position captured
    // here, where that text first came under the pointer.
    m_tooltipTimer = m_instance.scheduler().singleShot(kTooltipDelayMs, [this, viewportPos] {
        // Tooltips have no plain-text mode: the peer's text is escaped.
        m_shownTooltip = m_pendingTooltip.toHtmlEscaped();
        QToolTip::showText(m_list->viewport()->mapToGlobal(viewportPos), m_shownTooltip, m_list->viewport());
    });
}

// Returning true keeps an event from the list. Moves and leaves pass on after they are handled;
// left and right presses and right releases stop here.
bool FileListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            hover(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
        if (event->type() == QEvent::Leave) {
            m_pendingTooltip.clear();
            m_tooltipTimer = {};
        }
        if (event->type() == QEvent::ToolTip) {
            // Qt's own tooltip request is swallowed, leaving the delayed one from hover.
            return true;
        }
        // Qt delivers the second press of a fast pair as MouseButtonDblClick; left out, that click
        // would never reach the double-click check.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int row = m_list->indexAt(mouse->position().toPoint()).row();
            if (mouse->button() == Qt::LeftButton) {
                m_list->setFocus();
                primaryClick(row, mouse->modifiers());
                return true;
            }
            if (mouse->button() == Qt::RightButton) {
                // The menu opens where the button went down, while the row is taken from where it
                // is released.
                m_menuPress = mouse->globalPosition().toPoint();
                return true;
            }
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                secondaryClick(m_list->indexAt(mouse->position().toPoint()).row(), m_menuPress);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui::ft

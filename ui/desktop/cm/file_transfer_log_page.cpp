/*
 * Shows the current log table as a list of painted cards, or a placeholder while it has no rows.
 * The page hands the table to the list model, which keeps its own copy of the rows and compares it
 * with the table on a change. The view and its delegate measure and paint from that copy, so the
 * copy has to be updated before a signal goes out. Measuring and text making share logRowShape(),
 * which keeps the reserved height and the drawn lines in step.
 */
#include "file_transfer_log_page.h"

#include <icon_glyph.h>
#include <icon_set.h>
#include <text_helpers.h>
#include <translate_options.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui::cm {
namespace {

constexpr int kRowMargin = 6;
constexpr int kCardPadding = 10;
constexpr int kIconColumn = 64;
constexpr int kLineHeight = 18;
constexpr int kBarHeight = 14;
const QColor kAccentColor(0x2F, 0x62, 0x8C);

QString translated(UiInstance& instance, const std::string& text)
{
    return QString::fromStdString(translate(instance, text));
}

// Which lines a row shows: its height follows from these alone, so a layout of many rows makes
// none of their texts.
struct LogRowShape
{
    bool total = false;
    bool speed = false;
    bool status = false;
    bool bar = false;
};

LogRowShape logRowShape(const CmFileLog& row)
{
    const bool sized = row.totalSize > 0;
    const bool running = row.state == CmFileLogState::inProgress;
    const bool transfer = row.action == CmFileAction::remoteToLocal || row.action == CmFileAction::localToRemote;
    // The values go by field order: total, speed, status, bar. A transfer running at 100 of 400
    // bytes gets total, speed and bar; once done it gets total and status. A delete of size 0 gets
    // none of them.
    return {sized, sized && running, transfer && !running, sized && running};
}

// One card per row: icon column, then the texts and the bar.
class LogRowDelegate : public QStyledItemDelegate
{
public:
    LogRowDelegate(UiInstance& instance, CmFileLogListModel& model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_instance(instance)
        , m_model(model)
        , m_arrow(QStringLiteral(":/cm/arrow.svg"))
    {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CmFileLog* row = m_model.row(index.row());
        if (!row) {
            return {};
        }
        const auto shape = logRowShape(*row);
        // The 1 is the name line. A sized running row has 3 lines and the bar, 54 + 20 = 74, and
        // with padding and margin 100; the same row finished has 3 lines and no bar, which makes
        // 80.
        int lines = 1 + int(shape.total) + int(shape.speed) + int(shape.status);
        int height = lines * kLineHeight + (shape.bar ? kBarHeight + 6 : 0);
        // Short rows still need room for the icon column, where a 24 px icon and the 14 px label
        // below it take about 40.
        height = std::max(height, 44);
        return {option.rect.width(), height + 2 * kCardPadding + kRowMargin};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const CmFileLog* row = m_model.row(index.row());
        if (!row) {
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = option.palette;
        // Half the margin above and half below add up to the one kRowMargin in sizeHint(), and
        // neighbouring cards end up 6 px apart.
        const QRect card = option.rect.adjusted(kRowMargin, kRowMargin / 2, -kRowMargin, -kRowMargin / 2);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.color(QPalette::Base));
        painter->drawRoundedRect(card, 10, 10);

        const auto look = cmLogIconLabel(row->action);
        const QRect iconArea(card.left() + kCardPadding, card.top() + kCardPadding, kIconColumn - kCardPadding, 24);
        if (look.icon == CmLogIconLabel::Icon::arrow) {
            painter->save();
            // Moving the origin to the icon's centre makes the arrow turn in place; the inner save
            // and restore keep the transform away from the texts.
            painter->translate(QRectF(iconArea).center());
            // QPainter turns by degrees while the look holds radians, so pi becomes 180.
            painter->rotate(look.rotation * 180 / std::numbers::pi);
            // render() is not const but paint() is, hence the cast.
            const_cast<QSvgRenderer&>(m_arrow).render(painter, QRectF(-11, -11, 22, 22));
            painter->restore();
        } else if (look.icon == CmLogIconLabel::Icon::glyph) {
            // Without an icon font the glyph is left out, and the label below is still drawn.
            if (auto font = IconGlyph::font(22)) {
                painter->setFont(*font);
                painter->setPen(kAccentColor);
                painter->drawText(iconArea, Qt::AlignCenter, IconGlyph::text(look.glyph));
            }
        }
        QFont small = option.font;
        small.setPixelSize(11);
        const QColor grey = palette.color(QPalette::PlaceholderText);
        if (look.label) {
            painter->setFont(small);
            painter->setPen(grey);
            painter->drawText(QRect(iconArea.left(), iconArea.bottom() + 2, iconArea.width(), 14), Qt::AlignCenter,
                              translated(m_instance, look.label));
        }

        const auto texts = cmLogRowTexts(m_instance, *row);
        const int left = card.left() + kIconColumn + 4;
        const int width = card.right() - kCardPadding - left;
        int y = card.top() + kCardPadding;
        QFont name = option.font;
        name.setPixelSize(13);
        painter->setFont(name);
        painter->setPen(palette.color(QPalette::Text));
        // Eliding in the middle keeps both the start of a path and the file's extension readable.
        painter->drawText(QRect(left, y, width, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(name).elidedText(texts.name, Qt::ElideMiddle, width));
        y += kLineHeight;
        painter->setFont(small);
        painter->setPen(grey);
        // The order matches the layout from top to bottom; y moves only for a line that is
        // present, so an absent one leaves no gap.
        for (const auto* line : {&texts.total, &texts.speed, &texts.status}) {
            if (*line) {
                painter->drawText(QRect(left, y, width, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                                  QFontMetrics(small).elidedText(**line, Qt::ElideRight, width));
                y += kLineHeight;
            }
        }
        if (texts.bar) {
            const QRectF bar(left, y + 4, width, kBarHeight);
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Midlight));
            painter->drawRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
            if (*texts.bar > 0) {
                // The fill is a plain rectangle cut by the bar's rounded outline, so even a fill
                // of a few percent follows the round end.
                QPainterPath clip;
                clip.addRoundedRect(bar, kBarHeight / 2.0, kBarHeight / 2.0);
                painter->setClipPath(clip);
                painter->setBrush(kAccentColor);
                painter->drawRect(QRectF(bar.left(), bar.top(), bar.width() * *texts.bar, bar.height()));
                painter->setClipping(false);
            }
            // The label is centred, so from half on the fill reaches under it and white reads
            // better on the accent colour.
            painter->setPen(*texts.bar >= 0.5 ? Qt::white : palette.color(QPalette::Text));
            painter->drawText(bar, Qt::AlignCenter, texts.barLabel);
        }
        painter->restore();
    }

private:
    UiInstance& m_instance;
    CmFileLogListModel& m_model;
    QSvgRenderer m_arrow;
};

// The log's list. The list view lays every row out again after any change of a row, asking each
// row's size; a transfer report changes one row's texts, mostly not its height, so such a row is
// only repainted.
class LogListView : public QListView
{
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override
    {
        // The height laid out earlier is compared with the one the delegate wants for the new
        // content. When they are equal, the call skips QListView's own handling and goes to its
        // base class, which only updates the row. A range of several rows or a changed height
        // takes the full path.
        if (topLeft == bottomRight && topLeft.isValid() && itemDelegate() &&
            visualRect(topLeft).height() == itemDelegate()->sizeHint(viewOptions(), topLeft).height()) {
            QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
            return;
        }
        QListView::dataChanged(topLeft, bottomRight, roles);
    }

private:
    QStyleOptionViewItem viewOptions() const
    {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        return option;
    }
};

} // namespace

// Both transfer directions share one arrow image, drawn as it is for "Send" and turned by half a
// circle for "Receive". The labels are keys, translated when painted.
CmLogIconLabel cmLogIconLabel(CmFileAction action)
{
    using Icon = CmLogIconLabel::Icon;
    switch (action) {
    case CmFileAction::none:
        return {};
    case CmFileAction::remoteToLocal:
        return {Icon::arrow, 0, 0, "Send"};
    case CmFileAction::localToRemote:
        return {Icon::arrow, 0, std::numbers::pi, "Receive"};
    case CmFileAction::remove:
        return {Icon::glyph, icons::kDelete, 0, "Delete"};
    case CmFileAction::createDir:
        return {Icon::glyph, icons::kCreateNewFolder, 0, "Create Folder"};
    case CmFileAction::rename:
        return {Icon::glyph, icons::kCmRename, 0, "Rename"};
    }
    return {};
}

double cmLogFraction(std::int64_t finished, std::int64_t total)
{
    // A total of 0 or less has no meaningful share and would otherwise divide by zero.
    if (total <= 0) {
        return 0;
    }
    // Converting first avoids integer division, where 100 / 400 would be 0 instead of 0.25. More
    // finished than announced, as 500 of 400, stays at 1.
    return std::clamp(double(finished) / double(total), 0.0, 1.0);
}

CmLogRowTexts cmLogRowTexts(UiInstance& instance, const CmFileLog& row)
{
    CmLogRowTexts texts;
    texts.name = QString::fromStdString(row.fileName);
    const auto shape = logRowShape(row);
    if (shape.total) {
        texts.total = translated(instance, "Total") + " " + readableFileSize(double(row.totalSize));
    }
    if (shape.speed) {
        texts.speed = translated(instance, "Speed") + " " + readableFileSize(row.speed) + "/s";
    }
    if (shape.bar) {
        const double fraction = cmLogFraction(row.finishedSize, row.totalSize);
        texts.bar = fraction;
        // lround() takes halves away from zero, so 1 of 200 bytes reads "1%" and 1 of 3 reads
        // "33%".
        texts.barLabel = QString::number(std::lround(fraction * 100)) + "%";
    }
    if (shape.status) {
        texts.status = QString::fromStdString(row.display(instance));
    }
    return texts;
}

CmFileLogListModel::CmFileLogListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void CmFileLogListModel::setTable(std::shared_ptr<CmFileLogTable> table)
{
    // Also ends the recursion from the page: the reset below makes the page call setTable() again
    // with the table just stored.
    if (table == m_table) {
        return;
    }
    // The old table may live on with other owners, and its later changes must not reach follow().
    disconnect(m_connection);
    beginResetModel();
    m_table = std::move(table);
    // Copied so that follow() can tell which rows differ; a null table gives an empty list.
    m_shown = m_table ? m_table->rows() : std::vector<CmFileLog>{};
    endResetModel();
    if (m_table) {
        m_connection = connect(m_table.get(), &RxBase::changed, this, [this] { follow(); });
    }
}

void CmFileLogListModel::follow()
{
    const auto& rows = m_table->rows();
    // A changed row count resets the model instead of announcing inserts or removals. The page
    // listens for that reset to switch between list and placeholder.
    if (rows.size() != m_shown.size()) {
        beginResetModel();
        m_shown = rows;
        endResetModel();
        return;
    }
    // A transfer report changes one row: only that row is announced and repainted. The table
    // names it when it knows, so a long log is not compared row by row.
    if (const auto changed = m_table->changedRow(); changed && *changed < rows.size()) {
        const std::size_t i = *changed;
        if (!(rows[i] == m_shown[i])) {
            // Stored before the signal, because the view answers it by measuring and painting from
            // m_shown.
            m_shown[i] = rows[i];
            const auto at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
        return;
    }
    // No usable row was named, so all are compared. Each differing row gets its own signal, which
    // lets the view take its cheap path for single rows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!(rows[i] == m_shown[i])) {
            m_shown[i] = rows[i];
            const auto at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
    }
}

int CmFileLogListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant CmFileLogListModel::data(const QModelIndex& index, int role) const
{
    const CmFileLog* log = row(index.row());
    if (!log || role != Qt::DisplayRole) {
        return {};
    }
    // Only the name is offered as a role; the delegate fetches the whole entry through row().
    return QString::fromStdString(log->fileName);
}

// Gives null outside the list, which the delegate and data() rely on. The pointer leads into
// m_shown, so it must not be kept across a change of the rows.
const CmFileLog* CmFileLogListModel::row(int index) const
{
    return index >= 0 && index < int(m_shown.size()) ? &m_shown[std::size_t(index)] : nullptr;
}

FileTransferLogPage::FileTransferLogPage(UiInstance& instance, CmFileModel& files, QWidget* parent)
    : QWidget(parent)
    , m_files(files)
{
    setObjectName("cmFileLogPage");
    m_stack = new QStackedLayout(this);
    m_empty = new QWidget(this);
    m_empty->setObjectName("cmFileLogEmpty");
    auto* column = new QVBoxLayout(m_empty);
    column->addStretch();
    auto* image = new QLabel(m_empty);
    image->setObjectName("cmFileLogEmptyImage");
    image->setPixmap(QIcon(QStringLiteral(":/cm/transfer.svg")).pixmap(64, 64));
    image->setAlignment(Qt::AlignCenter);
    column->addWidget(image);
    auto* text = new QLabel(translated(instance, "No transfers in progress"), m_empty);
    text->setObjectName("cmFileLogEmptyText");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch();
    m_stack->addWidget(m_empty);

    m_model = new CmFileLogListModel(this);
    m_list = new LogListView(this);
    m_list->setObjectName("cmFileLogList");
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegate(new LogRowDelegate(instance, *m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Heights vary with the lines a row shows, so the view may not assume the first row's size for
    // the rest.
    m_list->setUniformItemSizes(false);
    m_stack->addWidget(m_list);

    // Two triggers are needed: this one for another table being chosen, the next for the same
    // table gaining its first row or losing its last.
    connect(&files.currentJobTable, &RxBase::changed, this, [this] { follow(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { follow(); });
    // A table chosen before the page existed sends no signal, so the first state is read here.
    follow();
}

void FileTransferLogPage::follow()
{
    // Goes before the row count is asked, so that the count belongs to the new table.
    m_model->setTable(m_files.currentJobTable.get());
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? m_empty : static_cast<QWidget*>(m_list));
}

bool FileTransferLogPage::emptyShown() const
{
    return m_stack->currentWidget() == m_empty;
}

} // namespace ui::cm

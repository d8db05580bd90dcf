/*
 * Shows a session's job table as a scrolling column of cards and keeps it in step with the table's
 * model signals. Inserted rows, removed rows and a model reset go through rebuild(), which makes
 * the cards anew, while dataChanged refreshes just the cards in its range. Table row n is
 * m_cards[n] and m_boxes[n], and the body widget owns what those plain pointers refer to.
 * Positions come from placeCards(), not from a layout, so it has to run after a rebuild, a
 * viewport resize or a change in a box's height hint.
 */
#include "job_list_view.h"

#include <icon_set.h>
#include <pane_icons.h>
#include <text_helpers.h>
#include <theme.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::ft {

namespace {

constexpr QRgb kAccent = 0xFF2F628C;
constexpr QRgb kAccentHover = 0xFF3C7AAD;

QString tx(UiInstance& instance, const char* key)
{
    return QString::fromStdString(translate(instance, key));
}

const WindowTheme& theme(UiInstance& instance)
{
    return MyTheme::current(instance);
}

QToolButton* cardButton(UiInstance& instance, char32_t icon, const char* text, const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(glyphIcon(icon, Qt::white, 16));
    // Tooltips detect rich text by themselves, so the text is escaped to be shown literally.
    button->setToolTip(tx(instance, text).toHtmlEscaped());
    button->setFixedSize(26, 26);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; } "
                                         "QToolButton:hover { background: %2; }")
                              .arg(QColor::fromRgba(kAccent).name(), QColor::fromRgba(kAccentHover).name()));
    return button;
}

} // namespace

double jobFraction(const JobProgress& job)
{
    if (job.totalSize < 1) {
        return 0;
    }
    // The cast forces a floating division: 50 of 200 gives 0.25. The clamp holds 210 of 200 to 1.
    return std::clamp(double(job.finishedSize) / double(job.totalSize), 0.0, 1.0);
}

QString jobBarLabel(const JobProgress& job)
{
    QString label = QString::fromStdString(job.percentText());
    if (job.hasProgress) {
        label += ' ' + readableFileSize(job.speed) + "/s";
    }
    return label;
}

JobProgressBar::JobProgressBar(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("jobProgressBar");
    setFixedHeight(16);
}

void JobProgressBar::set(double fraction, QString label)
{
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_label = std::move(label);
    update();
}

// Draws the label twice through two clips that meet at the fraction, so a letter on the border
// changes colour partway through. At a width of 200 and a fraction of 0.25 the clips cover 0 to 50
// and 50 to 200.
void JobProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = rect();
    QPainterPath track;
    track.addRoundedRect(whole, whole.height() / 2, whole.height() / 2);
    painter.fillPath(track, theme(m_instance).color.highlight);
    const QRectF filled(whole.left(), whole.top(), whole.width() * m_fraction, whole.height());
    painter.save();
    // Clipping the full track, instead of drawing a narrower rounded shape, keeps the left end
    // round and the fill's edge straight. restore() lifts the clip again for what follows.
    painter.setClipRect(filled);
    painter.fillPath(track, QColor::fromRgba(kAccent));
    painter.restore();

    QFont font = this->font();
    font.setWeight(QFont::Light);
    font.setPixelSize(11);
    // Scaled down until the label fits the bar.
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(m_label) > width() - 8) {
        // Goes from 11 down to 6 pixels at the lowest; a label still too wide then is drawn anyway
        // and cut at the bar's edges.
        font.setPixelSize(font.pixelSize() - 1);
    }
    painter.setFont(font);
    painter.save();
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(whole, Qt::AlignCenter, m_label);
    painter.restore();
    // QRectF's right() is exactly left plus width, so this clip starts where the filled one ended,
    // with no gap or overlap.
    painter.setClipRect(QRectF(filled.right(), whole.top(), whole.width() - filled.width(), whole.height()));
    painter.setPen(theme(m_instance).scheme.onSurface);
    painter.drawText(whole, Qt::AlignCenter, m_label);
}

// The child widgets are made without a parent and get one when their layout is attached to the
// card. The job pointer is kept for the card's lifetime: refresh() reads through it, so a change
// made in that job object needs no new card.
JobCard::JobCard(UiInstance& instance, JobController& jobs, JobProgressPtr job, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_jobs(jobs)
    , m_job(std::move(job))
    , m_icon(new QLabel)
    , m_name(new QLabel)
    , m_status(new QLabel)
    , m_bar(new JobProgressBar(instance))
    , m_resume(cardButton(instance, icons::kRefresh, "Resume", "jobResume"))
    , m_delete(cardButton(instance, icons::kClose, "Delete", "jobDelete"))
{
    setObjectName("jobCard");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon->setObjectName("jobDirection");
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // Peer text: names and status lines are plain text, their tooltips escaped.
    m_name->setObjectName("jobName");
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMinimumWidth(1);
    // Ignored keeps the text's width out of the size hint, so a long name can't widen the card;
    // elideName() fits the text to the width the label is given.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setObjectName("jobStatus");
    m_status->setTextFormat(Qt::PlainText);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = m_status->font();
    small.setPixelSize(11);
    m_status->setFont(small);
    m_status->setStyleSheet("color: grey;");
    column->addWidget(m_name);
    column->addWidget(m_status);
    column->addWidget(m_bar);
    row->addLayout(column, 1);
    row->addWidget(m_resume, 0, Qt::AlignVCenter);
    row->addWidget(m_delete, 0, Qt::AlignVCenter);

    connect(m_resume, &QToolButton::clicked, this, [this] { m_jobs.resumeJob(m_job->id); });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        // The row goes at once; the cancel follows.
        const auto id = m_job->id;
        auto& jobs = m_jobs;
        auto& instance = m_instance;
        const int row = jobs.jobTable.rowOf(id);
        // A negative row leaves the table alone, but the cancel is still started.
        if (row >= 0) {
            jobs.jobTable.removeRow(row);
        }
        instance.spawn(jobs.cancelJob(id), "ftCancelJob");
    });
    refresh();
}

void JobCard::refresh()
{
    const auto& job = *m_job;
    const bool deletion = job.type == JobType::deleteFile || job.type == JobType::deleteDir;
    // A deletion shows its own icon and is never turned, even with isRemote set; other jobs get
    // the arrow, rotated by 180 degrees when isRemote is set.
    m_pointsLeft = !deletion && job.isRemote;
    QPixmap icon =
        glyphPixmap(deletion ? icons::kDelete : icons::kArrowForward, theme(m_instance).scheme.onSurface, 20);
    if (m_pointsLeft) {
        icon = icon.transformed(QTransform().rotate(180));
    }
    m_icon->setPixmap(icon);
    const QString name = QString::fromStdString(job.jobName);
    m_name->setToolTip(name.toHtmlEscaped());
    elideName();
    const QString status = QString::fromStdString(m_job->getStatus(m_instance));
    m_status->setText(status);
    m_status->setToolTip(status.toHtmlEscaped());
    const bool running = job.type == JobType::transfer && job.state == JobState::inProgress;
    // The bar adds its 16 pixels and 2 of spacing to the column when visible. JobListView notices
    // the new height hint after refresh() and moves the cards below.
    m_bar->setVisible(running);
    if (running) {
        m_bar->set(jobFraction(job), jobBarLabel(job));
    }
    m_resume->setVisible(job.state == JobState::paused);
}

void JobCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideName();
}

// Elided at its start, so the end of the name stays visible.
void JobCard::elideName()
{
    // Starts from the full jobName, not from the label's already shortened text, so a wider card
    // brings the cut part back.
    const QString name = QString::fromStdString(m_job->jobName);
    const int width = std::max(m_name->width(), 20);
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideLeft, width));
}

QWidget* generateCard(UiInstance& instance, QWidget* content, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName("ftCard");
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps this style off the widgets inside the card.
    card->setStyleSheet(QStringLiteral("QWidget#ftCard { background: %1; border-radius: 8px; }")
                            .arg(theme(instance).scheme.surfaceContainerLowest.name()));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 10, 8);
    // The layout makes the card the parent of the content, so deleting the card deletes both.
    layout->addWidget(content);
    return card;
}

JobListView::JobListView(UiInstance& instance, JobController& jobs, QWidget* parent)
    : QScrollArea(parent)
    , m_instance(instance)
    , m_jobs(jobs)
{
    setObjectName("jobList");
    setFrameShape(QFrame::NoFrame);
    // placeCards() sizes the body itself; a resizable widget would be resized by the scroll area
    // as well.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet("QScrollArea#jobList { background: transparent; }");
    auto& table = jobs.jobTable;
    connect(&table, &QAbstractItemModel::rowsInserted, this, [this] { rebuild(); });
    connect(&table, &QAbstractItemModel::rowsRemoved, this, [this] { rebuild(); });
    connect(&table, &QAbstractItemModel::modelReset, this, [this] { rebuild(); });
    connect(&table, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& top, const QModelIndex& bottom) {
        bool resized = false;
        // The range is held to the cards that exist: an invalid top index has row -1 and starts at
        // 0, and with the empty-list card m_cards is empty, so nothing runs.
        for (int row = std::max(top.row(), 0); row <= bottom.row() && row < int(m_cards.size()); ++row) {
            m_cards[std::size_t(row)]->refresh();
            auto* box = m_boxes[std::size_t(row)];
            // placeCards() set the height from the hint, so a difference means the hint has
            // changed since.
            resized = resized || box->sizeHint().height() != box->height();
        }
        // Only a bar that comes or goes moves the cards below.
        if (resized) {
            placeCards();
        }
    });
    rebuild();
}

bool JobListView::viewportEvent(QEvent* event)
{
    // The viewport's own resize also covers a scroll bar that appears or goes, which changes the
    // width without the view being resized.
    if (event->type() == QEvent::Resize) {
        placeCards();
    }
    return QScrollArea::viewportEvent(event);
}

void JobListView::placeCards()
{
    auto* body = widget();
    // There is no body before the first rebuild() has set one, nor between its takeWidget() and
    // setWidget().
    if (!body) {
        return;
    }
    constexpr int kSpacing = 6;
    const int width = viewport()->width();
    int y = 0;
    for (std::size_t group = 0; group < m_groups.size(); ++group) {
        const int top = y;
        const auto end = std::min((group + 1) * kCardsPerGroup, m_boxes.size());
        for (auto i = group * kCardsPerGroup; i < end; ++i) {
            auto* box = m_boxes[i];
            // The empty-list card fills the view.
            const int height = m_cards.empty() ? viewport()->height() : box->sizeHint().height();
            // Boxes are placed relative to their group. With cards 50 high, 32 of them bring y to
            // 1792: the first group is 1786 high, without the trailing gap, and box 32 sits at 0
            // in a second group whose top is 1792.
            box->setGeometry(0, y - top, width, height);
            y += height + kSpacing;
        }
        m_groups[group]->setGeometry(0, top, width, y - kSpacing - top);
    }
    // Kept last because it may show or hide the scroll bar, and the viewport resize that follows
    // calls placeCards() again.
    body->resize(width, std::max(y - kSpacing, 0));
}

void JobListView::rebuild()
{
    ++m_rebuilds;
    // Cleared before the old body is taken out, so no old card can be reached through these
    // pointers.
    m_cards.clear();
    m_boxes.clear();
    m_groups.clear();
    // A card's own Delete may be what removed the row: the old cards go after this event.
    if (auto* old = takeWidget()) {
        // takeWidget() hands ownership back, so the old body has to be deleted here.
        old->deleteLater();
    }
    auto* body = new QWidget;
    body->setObjectName("jobListBody");
    const auto& rows = m_jobs.jobTable.rows();
    if (rows.empty()) {
        auto* empty = new QWidget;
        empty->setObjectName("jobListEmpty");
        auto* box = new QVBoxLayout(empty);
        auto* icon = new QLabel;
        icon->setPixmap(glyphPixmap(icons::kArrowForward, theme(m_instance).scheme.onSurfaceVariant, 32));
        icon->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(tx(m_instance, "No transfers in progress"));
        text->setAlignment(Qt::AlignCenter);
        box->addStretch(1);
        box->addWidget(icon);
        box->addWidget(text);
        box->addStretch(1);
        // The empty-list card has a group and a box but no entry in m_cards, which is how
        // placeCards() recognises it.
        m_groups.push_back(new QWidget(body));
        m_boxes.push_back(generateCard(m_instance, empty, m_groups.back()));
    } else {
        for (const auto& job : rows) {
            // True at 0, 32, 64 boxes and so on, so a new group starts just before the box that
            // needs it.
            if (m_boxes.size() % kCardsPerGroup == 0) {
                m_groups.push_back(new QWidget(body));
            }
            auto* card = new JobCard(m_instance, m_jobs, job);
            m_cards.push_back(card);
            m_boxes.push_back(generateCard(m_instance, card, m_groups.back()));
        }
    }
    // Has to precede placeCards(), which finds the body through widget().
    setWidget(body);
    placeCards();
}

} // namespace ui::ft

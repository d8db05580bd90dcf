/*
 * Turns a session's quality figures into labelled text rows and shows them in a shaded panel that
 * refills itself on the model's change signal. The row list also decides visibility: while it is
 * empty the panel is hidden, and the lazy holder does not make one. The holder is synced first,
 * which makes the panel and its surrounding region once, and placed afterwards, since placing does
 * nothing without a region. From then on changes reach the panel through the signal, not through
 * the holder.
 */
#include "quality_monitor.h"

#include <shrink_to_fit_label.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {
namespace {

const QColor kDelayGreen(0x4C, 0xAF, 0x50);

std::string orDash(const std::optional<std::string>& value)
{
    return value ? *value : "-";
}

// No frames counted: the delay figure is stale then.
bool zeroFrames(const std::optional<std::string>& fps)
{
    if (!fps) {
        return true;
    }
    std::string compact = *fps;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    // all_of is true for an empty range, so an empty or blank text counts as zero frames too. "0
    // 0" becomes "00" and is zero; "10 0" becomes "100" and is not.
    return std::all_of(compact.begin(), compact.end(), [](char c) { return c == '0'; });
}

} // namespace

std::vector<QualityMonitorRow> qualityMonitorRows(const QualityMonitorModel& model)
{
    if (!model.show) {
        return {};
    }
    const auto& data = model.data;
    // One initialisation: assigning the short literals trips g++ 12's -Wrestrict at -O2.
    const std::string delay = zeroFrames(data.fps) ? std::string("0") : data.delay.value_or("-");
    // The units follow the dash as well: a missing bitrate reads "-kb".
    std::vector<QualityMonitorRow> rows = {
        {"Speed", orDash(data.speed), std::nullopt},
        {"FPS", orDash(data.fps), std::nullopt},
        {"Delay", delay + "ms", kDelayGreen},
        {"Target Bitrate", orDash(data.targetBitrate) + "kb", std::nullopt},
        {"Codec", orDash(data.codecFormat), std::nullopt},
        {"Chroma", orDash(data.chroma), std::nullopt},
    };
    if (const auto transport = model.webrtcTransport()) {
        rows.push_back({"Transport", *transport, std::nullopt});
    }
    return rows;
}

QualityMonitor::QualityMonitor(QualityMonitorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName("qualityMonitor");
    setMaximumWidth(kMaxWidth);
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(0, 0, 0, 120));
    setPalette(shade);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    // With `this` as the context, the connection ends with the panel and the lambda cannot run on
    // a destroyed one. The model may also go first, which rebuild() checks.
    QObject::connect(&model, &RxBase::changed, this, [this] { rebuild(); });
    rebuild();
}

void QualityMonitor::rebuild()
{
    if (!m_model) {
        return;
    }
    auto rows = qualityMonitorRows(*m_model);
    // Has to come before the comparison: m_rows starts empty, so for a model not shown at
    // construction the early return would skip the explicit hide, and showing the parent would
    // show the panel.
    setVisible(!rows.empty());
    if (rows == m_rows) {
        return;
    }
    m_rows = std::move(rows);
    auto* column = static_cast<QVBoxLayout*>(layout());
    // takeAt() hands over the layout item, which must be deleted here. That does not delete its
    // widget, which is left to the event loop.
    while (auto* item = column->takeAt(0)) {
        if (auto* line = item->widget()) {
            line->deleteLater();
        }
        delete item;
    }
    for (const auto& row : m_rows) {
        auto* line = new QWidget(this);
        line->setObjectName(QString::fromStdString("qualityRow:" + row.label));
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 0, 0, 0);
        auto* label = new ShrinkToFitLabel(QString::fromStdString(row.label), 12, 6, line);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setColor(Qt::white);
        auto* value = new ShrinkToFitLabel(QString::fromStdString(row.value), 12, 6, line);
        value->setObjectName("value");
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setColor(row.color.value_or(Qt::white));
        cells->addWidget(label, 8);
        cells->addStretch(1);
        cells->addWidget(value, 8);
        column->addWidget(line);
    }
    adjustSize();
}

LazyQualityMonitor::LazyQualityMonitor(QualityMonitorModel& model, QWidget& parent, Wrap wrap)
    : m_model(model)
    , m_parent(parent)
    , m_wrap(std::move(wrap))
{}

bool LazyQualityMonitor::sync()
{
    if (m_monitor || qualityMonitorRows(m_model).empty()) {
        return false;
    }
    // In the parent from the start: without a parent, the shown monitor would be a window.
    m_monitor = new QualityMonitor(m_model, &m_parent);
    m_region = m_wrap(m_monitor, &m_parent);
    // Changing a widget's parent hides it, and a child added to a visible parent stays hidden, so
    // both are shown explicitly after the wrap.
    m_monitor->show();
    m_region->show();
    return true;
}

void LazyQualityMonitor::place(int inset)
{
    if (!m_region) {
        return;
    }
    // The width must be current before x is worked out from it: a parent of 1000, a region of 200
    // and an inset of 10 give x = 790.
    m_region->adjustSize();
    m_region->move(m_parent.width() - m_region->width() - inset, inset);
    m_region->raise();
}

} // namespace ui

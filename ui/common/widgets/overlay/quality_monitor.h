#pragma once

// The connection-quality panel over a remote view: speed, frame rate, delay, bitrate, codec,
// chroma and (for WebRTC) the transport, as plain text that shrinks to fit. It takes no space
// while the session's quality model does not show it.

#include <small_session_models.h>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

struct QualityMonitorRow
{
    std::string label;
    std::string value;
    std::optional<QColor> color;
    bool operator==(const QualityMonitorRow&) const = default;
};

// The rows the panel shows for the model's figures; empty while it is not shown.
std::vector<QualityMonitorRow> qualityMonitorRows(const QualityMonitorModel& model);

class QualityMonitor : public QWidget
{
public:
    static constexpr int kMaxWidth = 200;

    explicit QualityMonitor(QualityMonitorModel& model, QWidget* parent = nullptr);

    const std::vector<QualityMonitorRow>& rows() const { return m_rows; }

private:
    void rebuild();

    QPointer<QualityMonitorModel> m_model;
    std::vector<QualityMonitorRow> m_rows;
};

// A session page's monitor, made when its model first shows it: most sessions never do, and
// made before, its widgets were styled for nothing. The page calls `sync` at each change of the
// model. GUI thread.
class LazyQualityMonitor
{
public:
    // Puts the monitor into the page's input regions inside `parent`; gives the outermost.
    using Wrap = std::function<QWidget*(QualityMonitor* monitor, QWidget* parent)>;

    // The monitor goes into `parent`, which outlives this.
    LazyQualityMonitor(QualityMonitorModel& model, QWidget& parent, Wrap wrap);

    // Makes and shows the monitor once the model shows it; true only for the call that made it.
    bool sync();
    // The region in its parent's top-right corner, `inset` from both edges, over its siblings;
    // nothing before the monitor is made.
    void place(int inset);
    // Both null until made.
    QualityMonitor* monitor() const { return m_monitor; }
    QWidget* region() const { return m_region; }

private:
    QualityMonitorModel& m_model;
    QWidget& m_parent;
    Wrap m_wrap;
    QualityMonitor* m_monitor = nullptr;
    QWidget* m_region = nullptr;
};

} // namespace ui

#pragma once

// The connection-quality panel over a remote view: speed, frame rate, delay, bitrate, codec,
// chroma and (for WebRTC) the transport, as plain text that shrinks to fit. It takes no space
// while the session's quality model does not show it.

#include <small_session_models.h>

#include <QColor>
#include <QPointer>
#include <QWidget>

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

} // namespace ui

#pragma once

// A thin line that reports horizontal drags: every pointer move with a button held calls the
// move callback with that move's horizontal distance in local coordinates. The file manager's
// list header puts one between its columns (vertical, 1 px, 0xC8B1AFAF, padding 1).

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

struct DraggableDividerSpec
{
    Qt::Orientation axis = Qt::Vertical;
    int thickness = 1;
    QColor color = QColor::fromRgba(0xC8B1AFAF);
    std::function<void(double)> onMove;
    QMargins padding = QMargins(1, 1, 1, 1);
};

class DraggableDivider : public QWidget
{
    Q_OBJECT

public:
    explicit DraggableDivider(DraggableDividerSpec spec, QWidget* parent = nullptr);

    const DraggableDividerSpec& spec() const { return m_spec; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DraggableDividerSpec m_spec;
    std::optional<double> m_lastX;
};

} // namespace ui

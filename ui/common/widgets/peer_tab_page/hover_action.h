#pragma once

// The icon actions of the peer pane's header and multi-selection bar: an icon in a tap area with
// a tooltip and a rounded highlight (corner radius 6) while the pointer is over it. An optional
// observable keeps the highlight on while it is false. Icons are our own SVGs, tinted.

#include <rx.h>

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace ui {

// The SVG at `path` in `color`, `size` pixels square: its shapes keep their coverage.
QPixmap tintedSvg(const QString& path, const QColor& color, int size, qreal devicePixelRatio = 1.0);

class HoverAction : public QWidget
{
public:
    static constexpr int kRadius = 6;
    static constexpr int kBox = 28;

    HoverAction(const QString& iconPath, const QColor& color, int iconSize, const QString& tooltip,
                std::function<void()> onTap, QWidget* parent = nullptr);

    // Runs on the press, before the tap.
    void setOnTapDown(std::function<void(QPoint globalPosition)> onTapDown) { m_onTapDown = std::move(onTapDown); }
    void setHoverableWhenFalse(Rx<bool>* value);
    void setIcon(const QString& iconPath, const QColor& color);
    void setHighlightColor(const QColor& color) { m_highlight = color; }
    // The icon turned by `degrees` about its centre.
    void setRotation(double degrees);
    double rotation() const { return m_rotation; }
    const QString& iconPath() const { return m_iconPath; }
    bool highlighted() const;
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_iconPath;
    QPixmap m_icon;
    int m_iconSize;
    std::function<void()> m_onTap;
    std::function<void(QPoint)> m_onTapDown;
    QPointer<Rx<bool>> m_hoverableWhenFalse;
    QColor m_highlight = QColor(0, 0, 0, 20);
    double m_rotation = 0;
    bool m_hover = false;
    bool m_pressed = false;
};

} // namespace ui

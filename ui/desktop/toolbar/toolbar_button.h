#pragma once

// The session bar's rounded button: a 40-high box of a given width showing an icon (an SVG
// tinted in the foreground colour, or a short text), its label as tooltip and accessible name.
// Colour, corner radius and width animate over 150 ms; pressing or focusing overlays the
// foreground at 10 %, hovering at 8 %. Only a toggle is checkable, so only a toggle reports an
// on/off state to accessibility; a tap never changes that state, the owner rebuilds with a new one.

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QPainterPath;
class QVariantAnimation;

namespace ui {

struct CornerRadii
{
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static CornerRadii uniform(double r) { return {r, r, r, r}; }
    friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

// A resource path of an SVG, or a text drawn at 14 px, weight 500 (the display numbers).
struct ToolbarIcon
{
    QString svg;
    QString text;
};

struct ToolbarButtonSpec
{
    int width = 52;
    ToolbarIcon icon;
    std::string label;
    QColor background;
    QColor foreground;
    std::optional<QColor> selectedBackground;
    std::optional<QColor> selectedForeground;
    bool selected = false;
    CornerRadii radius = CornerRadii::uniform(8);
    std::optional<CornerRadii> selectedRadius;
    bool toggle = false;
    std::function<void()> onTap;
};

// 8 on every corner while pressed; else the selected radius (the normal one when none is
// given) when selected; else the normal radius.
CornerRadii toolbarButtonRadius(const ToolbarButtonSpec& spec, bool pressed);

class ToolbarButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 150;
    static constexpr double kPressedOverlay = 0.10;
    static constexpr double kHoverOverlay = 0.08;

    ToolbarButton(ToolbarButtonSpec spec, QWidget* parent = nullptr);

    const ToolbarButtonSpec& spec() const { return m_spec; }
    bool pressedState() const { return m_pressed; }
    // Where the animation is heading, and where it is now.
    CornerRadii targetRadius() const { return m_to.radius; }
    CornerRadii shownRadius() const { return m_shown.radius; }
    QColor targetBackground() const { return m_to.background; }
    // The overlay's opacity over the background now: pressed or focused, hovered, or none.
    double overlayOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void nextCheckState() override {}
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Look
    {
        QColor background;
        QColor foreground;
        CornerRadii radius;
        double width = 0;
    };
    Look targetLook() const;
    void animateTo(Look target);
    void setPressedState(bool pressed);

    ToolbarButtonSpec m_spec;
    bool m_pressed = false;
    bool m_hovered = false;
    Look m_from;
    Look m_to;
    Look m_shown;
    QVariantAnimation* m_animation;
};

// The rounded path of a box with four corner radii, each clamped to half the shorter side.
QPainterPath roundedPath(const QRectF& box, const CornerRadii& radii);

} // namespace ui

#pragma once

// The home page's building blocks: panels with a header, the round leading badge, status and
// account rows, and the segmented list whose rows read as one block. Colours come from the
// window's colour scheme, read on every paint so a theme change shows at once.

#include <theme_data.h>
#include <ui_instance.h>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

// The tile colour of home-page rows.
QColor varnoItemColor(const ColorScheme& scheme);

struct SegmentRadius
{
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
    bool operator==(const SegmentRadius&) const = default;
};
inline constexpr SegmentRadius kAllRound12{12, 12, 12, 12};
// Item `index` of `count`: 12 on the outer corners of the block, 4 inside it.
SegmentRadius varnoSegmentRadius(int index, int count);

// The scheme the instance's window shows now.
const ColorScheme& homeScheme(UiInstance& instance);

// Fills `rect` with `color` and the given corners.
void fillRounded(QPainter& painter, const QRectF& rect, const SegmentRadius& radius, const QColor& color);

// A filled-tonal icon button (icon 20) with a tooltip.
class VarnoPanelAction : public QAbstractButton
{
public:
    VarnoPanelAction(UiInstance& instance, char32_t icon, const QString& tooltip, std::function<void()> onPressed,
                     QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    char32_t m_icon;
};

// A card (corners 16) with a title, an optional subtitle and action, and a child under them.
class VarnoPanel : public QWidget
{
public:
    static constexpr int kHeaderMinHeight = 50;

    VarnoPanel(UiInstance& instance, const QString& title, std::optional<QString> subtitle, VarnoPanelAction* action,
               QWidget* child, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
};

// A 40 x 40 circle in its colour with the child centred.
class Leading : public QWidget
{
public:
    Leading(QColor background, QWidget* child, QWidget* parent = nullptr);
    void setBackground(QColor background);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
};

// A tappable row, at least 64 high: an icon in a leading badge and a text.
class VarnoStatusRow : public QWidget
{
public:
    VarnoStatusRow(UiInstance& instance, char32_t icon, const QString& text, std::function<void()> onTap = {},
                   QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    UiInstance& m_instance;
    QLabel* m_text;
    std::function<void()> m_onTap;
};

// A row at least 56 high: a round person icon, the text in one line and a close button.
class VarnoAccountRow : public QWidget
{
public:
    VarnoAccountRow(UiInstance& instance, const QString& text, SegmentRadius radius, const QString& tooltip,
                    std::function<void()> onPressed, QWidget* parent = nullptr);
    QAbstractButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    SegmentRadius m_radius;
    QAbstractButton* m_close;
};

// `count` items 2 apart, item i built with its segment radius.
class VarnoSegmentedList : public QWidget
{
public:
    using ItemBuilder = std::function<QWidget*(int index, SegmentRadius radius)>;
    VarnoSegmentedList(int count, const ItemBuilder& builder, QWidget* parent = nullptr);
};

// Plain text (never rich text) at a pixel size and weight, in `color`.
QLabel* plainTextLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);

// A label of one line that ends in an ellipsis when cut.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

} // namespace ui

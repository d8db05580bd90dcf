#pragma once

// The slider for the thickness of the edge-scroll band (20 to 150 px), as the remote toolbar's
// display menu and the settings' display section show it: a painted rectangular thumb that shows
// the value with its unit.

#include <theme_data.h>
#include <ui_instance.h>

#include <QSlider>

#include <functional>
#include <optional>

class QPainter;

namespace ui {

// A 52 x 24 thumb with corners of radius 4, showing round(min + t x (max - min)) and the unit in
// white, 12 pt semi-bold, at most 48 wide. The custom-scale slider reuses it with 5, 1000 and "%".
class RectValueThumbShape
{
public:
    static constexpr QSize kSize{52, 24};
    static constexpr int kRadius = 4;
    static constexpr int kMaxTextWidth = 48;

    RectValueThumbShape(double min, double max, QString unit)
        : m_min(min)
        , m_max(max)
        , m_unit(std::move(unit))
    {}
    // A thumb whose number is not linear in the position: `number` maps it.
    RectValueThumbShape(std::function<int(double)> number, QString unit)
        : m_number(std::move(number))
        , m_unit(std::move(unit))
    {}

    QSize preferredSize() const { return kSize; }
    // `t` is the slider's position from 0 to 1.
    QString text(double t) const;
    void paint(QPainter& painter, const QPointF& centre, double t, const QColor& fill) const;

private:
    double m_min = 0;
    double m_max = 1;
    std::function<int(double)> m_number;
    QString m_unit;
};

// Places and hit-tests a horizontal slider's handle as wide as the painted thumb.
void styleForRectValueThumb(QSlider& slider);

class EdgeThicknessControl : public QSlider
{
    Q_OBJECT

public:
    static constexpr int kMin = 20;
    static constexpr int kMax = 150;

    // Without a handler the slider is disabled. The scheme defaults to the window theme's.
    EdgeThicknessControl(UiInstance& instance, double value, std::function<void(double)> onChanged,
                         std::optional<ColorScheme> scheme = std::nullopt, QWidget* parent = nullptr);

    double thickness() const { return m_value; }
    QString thumbText() const;
    // What accessibility announces: the value truncated to an integer.
    int announcedValue() const { return int(m_value); }
    // The spoken form of a value: rounded, then "px".
    static QString spokenValue(double value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double position() const;

    ColorScheme m_scheme;
    RectValueThumbShape m_thumb{kMin, kMax, "px"};
    std::function<void(double)> m_onChanged;
    double m_value;
};

} // namespace ui

#pragma once

// The display menu's custom-scale row: a minus button, the 5..1000 % slider with its painted
// percent thumb, a plus button. It shows and drives a CustomScaleControls it does not own.

#include "custom_scale_controls.h"

#include <edge_thickness_control.h>

#include <QSlider>
#include <QWidget>

class QToolButton;

namespace ui {

class CustomScaleSlider : public QSlider
{
    Q_OBJECT

public:
    CustomScaleSlider(UiInstance& instance, CustomScaleControls& controls, QWidget* parent = nullptr);

    // Follows the controls' position.
    void refresh();
    QString thumbText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CustomScaleControls& m_controls;
    ColorScheme m_scheme;
    RectValueThumbShape m_thumb;
    bool m_refreshing = false;
};

class CustomScaleRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonSide = 28;

    CustomScaleRow(UiInstance& instance, CustomScaleControls& controls, QWidget* parent = nullptr);

    CustomScaleSlider* slider() const { return m_slider; }
    QToolButton* minus() const { return m_minus; }
    QToolButton* plus() const { return m_plus; }
    void refresh();

private:
    CustomScaleControls& m_controls;
    CustomScaleSlider* m_slider;
    QToolButton* m_minus;
    QToolButton* m_plus;
};

} // namespace ui

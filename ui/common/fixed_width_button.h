#pragma once

// The home page's 150-wide button: its translated label on one line, shrunk from 20 down to 12
// points to fit; filled in the primary colour while pressed, outlined while hovered.

#include "shrink_to_fit_label.h"

#include <rx.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>
#include <string>

namespace ui {

class FixedWidthButton : public QWidget
{
public:
    static constexpr int kWidth = 150;
    static constexpr int kLargestPointSize = 20;
    static constexpr int kSmallestPointSize = 12;

    FixedWidthButton(UiInstance& instance, std::string textKey, std::function<void()> onTap, QWidget* parent = nullptr);

    ShrinkToFitLabel& label() { return *m_label; }
    Rx<bool> hovered{false};
    Rx<bool> pressed{false};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    UiInstance& m_instance;
    std::string m_textKey;
    std::function<void()> m_onTap;
    ShrinkToFitLabel* m_label;
};

} // namespace ui

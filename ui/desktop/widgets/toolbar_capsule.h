#pragma once

// A fully rounded group of round icon buttons (28 high when compact, else 36) on the
// surface-container-high colour, as in the title bar's tail.

#include <ui_instance.h>

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <vector>

namespace ui {

class VarnoToolbarCapsuleButton : public QAbstractButton
{
public:
    // The button takes the icon view over.
    VarnoToolbarCapsuleButton(UiInstance& instance, const QString& tooltip, std::function<void()> onTap, QWidget* icon,
                              bool compact, QWidget* parent = nullptr);
    QWidget* icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
    QWidget* m_icon;
};

class VarnoToolbarCapsule : public QWidget
{
public:
    VarnoToolbarCapsule(UiInstance& instance, const std::vector<QWidget*>& children, bool compact,
                        QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UiInstance& m_instance;
};

} // namespace ui

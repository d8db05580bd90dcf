#pragma once

// One item of the remote toolbar: a slot that holds the item's current button (or nothing while
// it is hidden) and rebuilds it when what it shows changes.

#include <QWidget>

namespace ui {

class ToolbarItem : public QWidget
{
    Q_OBJECT

public:
    explicit ToolbarItem(QWidget* parent = nullptr);

    // Null while hidden.
    QWidget* button() const { return m_button; }

protected:
    // Replaces the button; the old one is deleted later, since its own press may be what rebuilds.
    void setButton(QWidget* button);

private:
    QWidget* m_button = nullptr;
};

} // namespace ui

#pragma once

// Shows its child in the product colours whatever theme surrounds it: under a window of ours
// (which carries the product theme already) the child is shown as it is, under a foreign
// palette the subtree gets varnoTheme's palette for the surrounding brightness.

#include <QWidget>

namespace ui {

class VarnoTheme : public QWidget
{
    Q_OBJECT

public:
    VarnoTheme(QWidget* child, QWidget* parent = nullptr);

    // True when this subtree carries a palette of its own.
    bool themed() const { return m_themed; }

protected:
    bool event(QEvent* event) override;

private:
    void follow();

    bool m_themed = false;
};

} // namespace ui

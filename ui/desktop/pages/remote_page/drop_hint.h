#pragma once

// The hint over a session page while files are dragged over it: a translucent scrim with a card
// saying where the files go. It lets every pointer event through.

#include <ui_instance.h>

#include <QWidget>

namespace ui {

class DropHint : public QWidget
{
public:
    DropHint(UiInstance& instance, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

} // namespace ui

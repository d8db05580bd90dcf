#pragma once

// The remote-desktop window's hint at the end of its tab strip: while the selected tab's remote
// session is in relative mouse mode, a small orange badge with a mouse and the key combination
// that leaves the mode. Nothing otherwise.

#include <desktop_tab_controller.h>
#include <ui_instance.h>

#include <QLabel>
#include <QWidget>

#include <memory>

namespace ui {

class RelativeMouseModeHint : public QWidget
{
    Q_OBJECT

public:
    RelativeMouseModeHint(UiInstance& instance, std::weak_ptr<DesktopTabController> controller,
                          QWidget* parent = nullptr);

    // None until the hint first shows.
    QLabel* text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Whether the selected tab's page is a remote page whose peer is in relative mouse mode.
    bool wanted() const;
    void refresh();
    // The icon and the text, made when the hint first shows: most windows never show it.
    void build();

    UiInstance& m_instance;
    std::weak_ptr<DesktopTabController> m_controller;
    QLabel* m_text = nullptr;
};

} // namespace ui

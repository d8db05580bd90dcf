#pragma once

// The terminal window's root view: its tab page over the launch arguments, with the window id
// added. GUI thread.

#include <ui_instance.h>

#include <QWidget>

#include <nlohmann/json.hpp>

namespace ui {

class TerminalTabPage;

class DesktopTerminalScreen : public QWidget
{
    Q_OBJECT

public:
    DesktopTerminalScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap, QWidget* parent = nullptr);

    TerminalTabPage& tabPage() const { return *m_tabPage; }

private:
    TerminalTabPage* m_tabPage;
};

} // namespace ui

#pragma once

// Root views of the window kinds. The main window's is the tab bar with its "Home" tab over the
// home page; the pages of the other kinds arrive with their own work, and until then their root
// view names the kind and shows the launch map.

#include <desktop_tab.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

namespace ui {

// The home view of the main window: the tab frame over the window's `main` tab model, which it
// registers and which holds the "Home" tab (its page "homePage" is empty until the home page
// exists); remote-desktop tabs open beside it.
class DesktopTabPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTabBarHeight = 28;

    DesktopTabPage(UiInstance& instance, QWidget* parent = nullptr);

private:
    // The Home tab's pill keeps its own object name across rebuilds of the strip.
    void nameHomePill();

    DesktopTab* m_frame;
};

// Names the window kind and prints its launch map (secrets redacted).
QWidget* makePlaceholderView(const std::string& kind, const nlohmann::ordered_json& launchMap, QWidget* parent);

} // namespace ui

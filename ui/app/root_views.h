#pragma once

// Root views of the window kinds. The main window's is the tab bar with its "Home" tab over the
// home page; the pages of the other kinds arrive with their own work, and until then their root
// view names the kind and shows the launch map.

#include <nlohmann/json.hpp>

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

namespace ui {

using Translate = std::function<std::string(const std::string& key)>;

// The home view of the main window: a 28 px tab bar with the "Home" pill over an empty page.
class DesktopTabPage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTabBarHeight = 28;

    DesktopTabPage(Translate translate, QWidget* parent = nullptr);

protected:
    // A rebuild of the window: the texts are read again.
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    Translate m_translate;
    QPushButton* m_home;
};

// Names the window kind and prints its launch map (secrets redacted).
QWidget* makePlaceholderView(const std::string& kind, const nlohmann::ordered_json& launchMap, QWidget* parent);

} // namespace ui

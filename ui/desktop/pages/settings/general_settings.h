#pragma once

// The General section: the theme radios, the language drop-down from the core's list, the
// network card (VPN bypass and the proxy dialog) and the Wayland card. Options are read at each
// build; a theme change and a finished language query rebuild it.

#include <task.h>
#include <ui_instance.h>

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace ui {

class GeneralSettings : public QWidget
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    explicit GeneralSettings(UiInstance& instance, QWidget* parent = nullptr);
    ~GeneralSettings() override;

    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* themeCard();
    QWidget* languageCard();
    QWidget* networkCard();
    Task<void> loadLanguages(QWidget* card);
    Task<void> changeTheme(std::string mode);

    UiInstance& m_instance;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    bool m_shownBefore = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Stores "lang", rebuilds every window, then tells the core.
Task<void> changeLanguage(UiInstance& instance, std::string code);

} // namespace ui

#pragma once

// The Display section: the user-default options every new session starts from (view, scroll and
// image quality styles, codec, trackpad speed, twenty on/off defaults) and the global choice of
// privacy-mode implementation. Every card reads the core at each build; every change is written,
// then the section is built again.

#include "section_body.h"

#include <task.h>
#include <ui_instance.h>

#include <string>
#include <utility>
#include <vector>

namespace ui {

// The (label, option key) rows of the "Other Default Options" card, in order.
const std::vector<std::pair<std::string, std::string>>& otherDefaultSettings();
// "allow-terminal-clipboard-write" is a local option; the others are user defaults.
std::string getOtherDefaultSettingOption(UiInstance& instance, const std::string& key);
// The local one is stored as "Y" or "N"; the others as given.
Task<void> setOtherDefaultSettingOption(UiInstance& instance, std::string key, std::string value);
// A fixed key; and the local one while the build disables settings.
bool isOtherDefaultSettingReadOnly(UiInstance& instance, const std::string& key);

class DisplaySection : public SectionBody
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    explicit DisplaySection(UiInstance& instance, QWidget* parent = nullptr);

protected:
    void fill(QVBoxLayout& column) override;

private:
    QWidget* viewStyle();
    QWidget* scrollStyle();
    QWidget* imageQuality();
    QWidget* codec();
    QWidget* trackpadSpeed();
    QWidget* privacyModeImpl();
    QWidget* other();
    // Radios on one user-default option, greyed when it is fixed; a choice writes and rebuilds.
    QWidget* userDefaultCard(const std::string& title, const std::string& key,
                             const std::vector<std::pair<std::string, std::string>>& radios);
    void writeUserDefault(std::string key, std::string value);
};

} // namespace ui

#pragma once

// The Security section: the access mode with its four permission boxes, the approve mode with
// the permanent-password buttons, and two-factor authentication with its bot and trusted
// devices. On an installed copy it starts locked: the lock card shows, and the controls take no
// pointer input and no focus until the user unlocks, which lasts while the page is open.

#include "setting_controls.h"

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace ui {

// What the Password card shows in place of the permanent-password buttons, called with whether
// they are enabled (tests register one); a factory answering none leaves no buttons.
struct PermanentPasswordButtonsSlot
{
    std::function<QWidget*(bool enabled)> build;
};
void setPermanentPasswordButtons(UiInstance& instance, std::function<QWidget*(bool enabled)> build);

class SecuritySettings : public QWidget
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    explicit SecuritySettings(UiInstance& instance, QWidget* parent = nullptr);
    ~SecuritySettings() override;

    bool locked() const { return m_lock.locked; }
    void rebuild();

private:
    QWidget* permissionsCard();
    QWidget* passwordCard();
    QWidget* twoFactorCard();
    void fillPasswordCard(QWidget* card);
    Task<void> setAccessMode(std::string mode);
    void unlock();

    UiInstance& m_instance;
    SectionLock m_lock;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    Rx<bool> m_has2fa{false};
    Rx<bool> m_hasBot{false};
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui

#pragma once

// The main window's title actions: the own ID as a copyable capsule, and a capsule with the
// account button (the account's initial; sign in or sign out) and the settings button.

#include <ui_instance.h>

#include <QWidget>

#include <functional>

namespace ui {

class CopyableCode;
class VarnoAccountAvatar;
class VarnoToolbarCapsuleButton;

// Copies the own ID field's text (its blanks kept) and shows the toast "Copied".
void varnoCopyId(UiInstance& instance);
// Signed in: the sign-out confirmation; signed out: the sign-in dialog.
void varnoAccountAction(UiInstance& instance);

class VarnoTitleActions : public QWidget
{
public:
    // `onSettings` opens the settings page at its first section.
    VarnoTitleActions(UiInstance& instance, bool compact, std::function<void()> onSettings, QWidget* parent = nullptr);

    CopyableCode* idCode() const { return m_code; }
    VarnoToolbarCapsuleButton* accountButton() const { return m_account; }
    VarnoToolbarCapsuleButton* settingsButton() const { return m_settings; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshId();
    void refreshAccount();

    UiInstance& m_instance;
    CopyableCode* m_code;
    VarnoAccountAvatar* m_avatar;
    VarnoToolbarCapsuleButton* m_account;
    VarnoToolbarCapsuleButton* m_settings;
};

} // namespace ui

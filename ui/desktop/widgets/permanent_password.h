#pragma once

// The permanent password of incoming sessions: the Security section's buttons ("Set Password",
// or "Change Password" and "Remove password" once the core reports one set) and the set-password
// dialog with its rules, strength meter and confirmation. The password itself is only ever
// handed to the core: it is never read back, shown in the clear or logged.

#include <task.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace ui {

// Opens the dialog once it has read whether a password is set and the longest one the core
// takes; `onSaved` runs after a successful save.
Task<void> setPasswordDialog(UiInstance& instance, std::function<void()> onSaved);

class PermanentPasswordButtons : public QWidget
{
    // Tests and views find it by its type.
    Q_OBJECT

public:
    static constexpr int kPendingHeight = 40;

    // Inert, though shown, when not `enabled`.
    PermanentPasswordButtons(UiInstance& instance, bool enabled, QWidget* parent = nullptr);

    bool enabled() const { return m_enabled; }
    // None until the first answer.
    std::optional<bool> isSet() const { return m_set; }
    // Asks the core again; an answer that comes after the view is gone is dropped.
    Task<void> refresh();

private:
    void rebuild();
    void remove();

    UiInstance& m_instance;
    bool m_enabled;
    std::optional<bool> m_set;
    QHBoxLayout* m_row;
};

} // namespace ui

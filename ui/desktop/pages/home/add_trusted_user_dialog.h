#pragma once

// The dialog that grants a user permanent access: an "Email" field, Cancel and Add. While the
// account server answers, a running bar shows and further submits do nothing; its error keeps
// the dialog open with the text under the field, success closes it (the model pulls the list).

#include <task.h>
#include <ui_instance.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QProgressBar;
class QPushButton;

namespace ui {

class DialogTextField;

class AddTrustedUserDialog : public QWidget
{
public:
    static constexpr int kMinWidth = 360;
    static constexpr int kMaxWidth = 400;

    AddTrustedUserDialog(UiInstance& instance, std::function<void()> close, QWidget* parent = nullptr);

    // The trimmed text to the trusted-users model; nothing when empty or while busy.
    void submit();
    bool busy() const { return m_busy; }
    DialogTextField* field() const { return m_field; }
    QProgressBar* progress() const { return m_progress; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    Task<void> add(std::string email);
    void setBusy(bool busy);

    UiInstance& m_instance;
    std::function<void()> m_close;
    bool m_busy = false;
    DialogTextField* m_field = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Shows the dialog in the window's global dialog manager; nothing before start-up.
void showAddTrustedUserDialog(UiInstance& instance);

} // namespace ui

#pragma once

// The clipboard notice's card: a copy icon, the message, and two buttons whose labels follow the
// request it shows ("Decline"/"Enable" when it asks for the permission, "Dismiss"/"Copy to
// clipboard" otherwise). The buttons are enabled only while the coordinator leaves them free.

#include "terminal_clipboard_notice_coordinator.h"
#include "terminal_tab_keys.h"

#include <ui_instance.h>

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

namespace ui {

class TerminalClipboardNotice : public QFrame
{
    Q_OBJECT

public:
    using Coordinator = TerminalClipboardNoticeCoordinator<TerminalClipboardSource>;

    TerminalClipboardNotice(UiInstance& instance, Coordinator& coordinator, std::function<void()> onNegative,
                            std::function<void()> onPositive, QWidget* parent = nullptr);

    QPushButton* negativeButton() const { return m_negative; }
    QPushButton* positiveButton() const { return m_positive; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    UiInstance& m_instance;
    Coordinator& m_coordinator;
    // The labels follow the request the notice was raised for.
    bool m_asksPermission;
    QLabel* m_message;
    QPushButton* m_negative;
    QPushButton* m_positive;
};

} // namespace ui

#pragma once

// A session root in a shown main window bound to the stand-in core, and what its dialogs' tests
// read: the buttons of the open dialog, the core's calls of a method, the tabs the dialogs closed.

#include <dialog_fixture.h>
#include <log_capture.h>
#include <session_shell.h>

#include <control.h>
#include <ui_log.h>

#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <string>
#include <vector>

namespace ui::testing {

class SessionDialogFixture : public DialogFixture
{
protected:
    SessionDialogFixture()
    {
        log::setLevel(log::Level::Trace);
        sessionShell(instance()).closeConnection = [this](std::string peerId) -> Task<void> {
            closedTabs.push_back(std::move(peerId));
            co_return;
        };
    }
    ~SessionDialogFixture() override { log::setLevel(m_level); }

    std::string sid() const { return session->sessionId.toString(); }
    OverlayDialogManager& sessionManager() { return session->dialogManager(); }

    std::vector<QString> buttons()
    {
        std::vector<QString> labels;
        if (!dialog()) {
            return labels;
        }
        for (auto* b : dialog()->findChildren<QPushButton*>()) {
            if (b->objectName().startsWith("dialogButton:")) {
                // Keeps what follows the prefix: "dialogButton:OK" gives "OK".
                labels.push_back(b->objectName().mid(int(std::strlen("dialogButton:"))));
            }
        }
        return labels;
    }
    std::vector<std::string> callsOf(std::string_view method) { return f.core.callsOf({method}); }
    void retype(QLineEdit* edit, const QString& text)
    {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        // Removes the selection explicitly, so that retyping an empty text still clears the field.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        settle();
    }
    bool toastShows(const std::string& text)
    {
        for (const auto& t : toasts()) {
            if (t == text) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> closedTabs;
    std::shared_ptr<FFI> session = FFI::create(instance());
    LogCapture log;

private:
    // Initialised before the constructor body raises the level, so it holds the earlier one for
    // the destructor to restore.
    log::Level m_level = log::level();
};

} // namespace ui::testing

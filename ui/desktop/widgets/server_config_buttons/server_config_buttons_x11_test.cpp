// The server dialog's import and export buttons on the X server's clipboard: xclip reads what
// export wrote, coreutils and python3 decode and make configuration strings independently.

#include "server_config_buttons.h"

#include <server_settings.h>

#include <app_harness.h>
#include <custom_alert_dialog.h>
#include <ffi.h>
#include <log_capture.h>
#include <overlay_host.h>
#include <theme.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QToolButton>

namespace ui {
namespace {

// The server dialog of a main window shown on Xvfb, with the system clipboard.
class ServerButtons : public ::testing::Test
{
protected:
    ServerButtons()
    {
        f.init("main");
        f.instance->desktopType = DesktopType::main;
        f.instance->registry().put<FFI>("", root, true);
        MyTheme::applyToWindow(*f.instance, ThemeMode::light);
        f.instance->window()->resize(800, 600);
        f.instance->window()->show();
        installRootOverlay(*f.instance);
        settle();
    }
    ~ServerButtons() override
    {
        // The clipboard owner runs until it is stopped. It is waited for as well, because Qt warns
        // when a QProcess is destroyed while its program is still running.
        if (m_owner.state() != QProcess::NotRunning) {
            m_owner.kill();
            m_owner.waitForFinished();
        }
    }

    static void SetUpTestSuite()
    {
        // The shell's "command -v" prints nothing for an unknown tool, so a missing one is named
        // here instead of showing up later as a puzzling wrong string.
        for (const char* tool : {"xclip", "basenc", "rev", "python3"}) {
            ASSERT_FALSE(testing::runCommand(std::string("command -v ") + tool).empty()) << tool << " is missing";
        }
    }

    void settle()
    {
        // One round can queue work for the next, so several are run. Deferred deletions are asked
        // for explicitly, so that a dismissed dialog is gone before dialog() searches the window
        // again.
        for (int i = 0; i < 6; ++i) {
            f.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void openDialog(const ServerConfig& config)
    {
        showServerSettingsWithValue(*f.instance, config, root->dialogManager());
        settle();
        ASSERT_NE(dialog(), nullptr);
    }
    // Null when no dialog is open; field() and button() use the result unchecked, so openDialog
    // has to come first.
    CustomAlertDialog* dialog() { return f.instance->window()->findChild<CustomAlertDialog*>(); }
    QLineEdit* field(const char* option) { return dialog()->findChild<QLineEdit*>(QString("serverField:") + option); }
    QToolButton* button(const char* tip) { return dialog()->findChild<QToolButton*>(QString("glyphButton:") + tip); }
    std::vector<std::string> toasts()
    {
        std::vector<std::string> texts;
        for (auto* label : f.instance->window()->findChildren<QLabel*>("toast")) {
            texts.push_back(label->text().toStdString());
        }
        return texts;
    }
    // What another program pastes; the application answers from its own event loop meanwhile.
    std::string paste()
    {
        QProcess xclip;
        xclip.start("xclip", {"-o", "-selection", "clipboard"});
        EXPECT_TRUE(xclip.waitForStarted());
        // The wait has to keep this application's event loop turning: it owns the clipboard, and a
        // blocking waitForFinished would stop it from answering xclip.
        EXPECT_TRUE(testing::waitForReal([&] { return xclip.state() == QProcess::NotRunning; }));
        return xclip.readAllStandardOutput().toStdString();
    }
    // Another program owns the clipboard with `text` until the next copy or the test's end.
    void copyElsewhere(const std::string& text)
    {
        // A QProcess runs one program at a time, so the previous owner is stopped before the next
        // start.
        if (m_owner.state() != QProcess::NotRunning) {
            m_owner.kill();
            m_owner.waitForFinished();
        }
        // With -quiet xclip stays in the foreground instead of going on in a background copy, so
        // m_owner tracks the real owner and can kill it.
        m_owner.start("xclip", {"-quiet", "-i", "-selection", "clipboard"});
        ASSERT_TRUE(m_owner.waitForStarted());
        m_owner.write(text.data(), qint64(text.size()));
        // xclip reads its input up to the end, so without this it would not take the selection.
        m_owner.closeWriteChannel();
        // xclip owns the selection once it read its input.
        testing::waitForReal([] { return false; }, 300);
    }
    // The error lines under the fields that show now, top to bottom.
    std::vector<std::string> shownErrors()
    {
        // Error lines are recognised by their wording. The search stays inside the dialog, as the
        // toast "Invalid server configuration" would match too.
        std::vector<std::string> shown;
        for (auto* label : dialog()->findChildren<QLabel*>()) {
            const QString text = label->text();
            if (label->isVisible() && (text.contains("Invalid") || text.contains("invalid_http"))) {
                shown.push_back(text.toStdString());
            }
        }
        return shown;
    }
    void import()
    {
        button("Import server config")->click();
        settle();
        // The condition is never true, so the full 100 ms of real time pass while settle() keeps
        // running what the import has queued.
        testing::waitForReal([] { return false; }, 100, [this] { settle(); });
    }

    testing::InstanceFixture f;
    // Declared after f because its initializer uses f's instance. It runs before the constructor's
    // body, and so before f.init.
    std::shared_ptr<FFI> root = FFI::create(*f.instance);
    QProcess m_owner;
};

TEST_F(ServerButtons, ServerConfigButtonsTheDialogHoldsOnlyTheseTwoInItsTitleRow)
{
    openDialog({});
    auto buttons = dialog()->findChildren<QWidget*>("serverConfigButtons");
    ASSERT_EQ(buttons.size(), 1);
    const auto glyphs = buttons[0]->findChildren<QToolButton*>();
    ASSERT_EQ(glyphs.size(), 2);
    EXPECT_EQ(glyphs[0]->objectName(), "glyphButton:Import server config") << "import first";
    EXPECT_EQ(glyphs[1]->objectName(), "glyphButton:Export Server Config");
    EXPECT_EQ(dialog()->findChildren<QToolButton*>(QRegularExpression("^glyphButton:")).size(), 2)
        << "no other title-row buttons";
}

TEST_F(ServerButtons, ServerConfigButtonsExportReachesOtherProgramsAsTheCompactJsonOfTheTrimmedFields)
{
    openDialog({});
    // Spaces and a tab around the values show the trimming; the key's +, / and non-Latin letters
    // check that the text survives as UTF-8 through the encoding.
    field("custom-rendezvous-server")->setText("  id.example.net ");
    field("relay-server")->setText("relay.example.net:21117\t");
    field("api-server")->setText(" https://api.example.net");
    field("key")->setText(" Zx9+/ключ= ");
    testing::LogCapture log;
    button("Export Server Config")->click();
    settle();
    const std::string pasted = paste();
    // The exported string is base64url written backwards: rev turns it round and basenc decodes
    // it, without any of the application's own code. The result must be JSON without spaces, in
    // the order host, relay, api, key.
    const std::string decoded = testing::runCommand("printf '%s' '" + pasted + "' | rev | basenc -d --base64url");
    EXPECT_EQ(decoded, R"({"host":"id.example.net","relay":"relay.example.net:21117",)"
                       R"("api":"https://api.example.net","key":"Zx9+/ключ="})");
    EXPECT_EQ(log.count("ServerConfig export: " + pasted), 1u);
    EXPECT_EQ(toasts(), std::vector<std::string>{"Export server configuration successfully"});
}

TEST_F(ServerButtons, ServerConfigButtonsImportStringsMadeByPython)
{
    // The shared start of a Python command that leaves the JSON as UTF-8 bytes in t; each case
    // adds its own print and the closing quote. json.dumps puts spaces after its separators, so
    // import is also tried on JSON that is not compact.
    const std::string maker = "python3 -c 'import base64,json,sys; t=json.dumps({\"host\":\"hôst.example\","
                              "\"relay\":\"r.example:21117\",\"api\":\"https://a.example\",\"key\":\"k+/=\"},"
                              "ensure_ascii=False).encode(); ";
    struct Case
    {
        const char* what;
        std::string command;
    };
    const Case cases[] = {
        {"URL-safe, no padding", maker + "print(base64.urlsafe_b64encode(t).decode().rstrip(\"=\")[::-1], end=\"\")'"},
        {"standard alphabet", maker + "print(base64.b64encode(t).decode()[::-1], end=\"\")'"},
        {"plain JSON", maker + "print(t.decode(), end=\"\")'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openDialog({});
        copyElsewhere(testing::runCommand(c.command));
        import();
        EXPECT_EQ(field("custom-rendezvous-server")->text(), "hôst.example");
        EXPECT_EQ(field("relay-server")->text(), "r.example:21117");
        EXPECT_EQ(field("api-server")->text(), "https://a.example");
        EXPECT_EQ(field("key")->text(), "k+/=");
        EXPECT_EQ(toasts().back(), "Import server configuration successfully");
        // Closes this case's dialog, so that dialog() finds the next case's new one and its fields
        // start out empty.
        root->dialogManager().dismissAll();
        settle();
    }
}

TEST_F(ServerButtons, ServerConfigButtonsTheToastsOfAnUnusableClipboard)
{
    openDialog({});
    // Blanks alone are reported as an empty clipboard, not as a bad configuration. The later
    // inputs are text that does not decode, and valid JSON whose host is a number instead of a
    // string.
    copyElsewhere("   ");
    import();
    EXPECT_EQ(toasts().back(), "Clipboard is empty");
    copyElsewhere("not a configuration");
    import();
    EXPECT_EQ(toasts().back(), "Invalid server configuration");
    copyElsewhere(R"({"host":5})");
    import();
    EXPECT_EQ(toasts().back(), "Invalid server configuration");
}

TEST_F(ServerButtons, ServerConfigButtonsTheThreeErrorTextsShowWhatTheChecksFound)
{
    openDialog({});
    // The answers are used in order: the first for the ID server, the second for the relay server.
    // The bad API address is not reported yet, since the checks stop at the relay's error.
    f.core.answerOnce("mainTestIfValidServer", "");
    f.core.answerOnce("mainTestIfValidServer", "Invalid server address");
    copyElsewhere(R"({"host":"id.example","relay":"bad relay","api":"ftp://api.example","key":"k"})");
    import();
    EXPECT_EQ(toasts().back(), "Invalid server configuration");
    EXPECT_EQ(shownErrors(), std::vector<std::string>{"Invalid server address"}) << "the relay server's";

    // No prepared answers are left and the relay passes this time, so the check reaches the API
    // address, which is refused because it starts with ftp rather than http or https.
    copyElsewhere(R"({"host":"id.example","relay":"relay.example","api":"ftp://api.example","key":"k"})");
    import();
    EXPECT_EQ(toasts().back(), "Invalid server configuration");
    EXPECT_EQ(shownErrors(), std::vector<std::string>{"API Server: invalid_http"})
        << "the relay's went, the API's came";
    // The key is filled in although the import was refused: the fields take the imported values
    // even when a check fails.
    EXPECT_EQ(field("key")->text(), "k") << "the key field has no error line";
}

} // namespace
} // namespace ui

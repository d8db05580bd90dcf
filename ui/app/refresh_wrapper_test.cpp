/*
 * Checks that a rebuild changes texts while keeping widgets and sessions alive. One test starts a
 * session window, ties a session to the lifetime of its page and posts the language event; the
 * other changes the translation and reloads the main window directly. Both compare widget pointers
 * from before and after, because a recreated widget would show up as a different pointer.
 */
#include "refresh_wrapper.h"
#include "shell_neighbours.h"

#include <app_harness.h>
#include <connect_routing.h>
#include <ffi.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QEvent>
#include <QPushButton>

namespace ui {
namespace {

using testing::AppHarness;
using testing::LogCapture;

// What a session page holds: its session, registered for the peer's views and closed when the
// page goes, as a remote page closes its session on disposal.
class SessionHolder : public QObject
{
public:
    // The page is the QObject parent, so the holder is deleted with it and its destructor marks
    // the session closed.
    SessionHolder(UiInstance& instance, QWidget* page)
        : QObject(page)
        , session(FFI::create(instance))
        , m_instance(instance)
    {
        session->id = "77";
        m_instance.registry().put<FFI>("77", session);
        page->installEventFilter(this);
    }
    ~SessionHolder() override
    {
        session->closed = true;
        m_instance.registry().remove<FFI>("77");
    }

    std::shared_ptr<FFI> session;
    int languageChanges = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds 1 for a language change and 0 for any other event; returning false lets the page
        // handle the event as well.
        languageChanges += event->type() == QEvent::LanguageChange;
        return false;
    }

private:
    UiInstance& m_instance;
};

TEST(Rebuild, ALanguageChangeKeepsTheSessionPageAndItsSession)
{
    AppHarness app;
    LogCapture logs;
    auto& remote = app.start({"multi_window", "4", R"({"type":1,"id":"77"})"});
    app.runUntilIdle();
    auto* page = remote.window()->findChild<QWidget*>("remotePage");
    ASSERT_NE(page, nullptr);
    auto* holder = new SessionHolder(remote, page);
    // The test's own shared pointer keeps the closed flag readable even if the page and its holder
    // were destroyed.
    const auto session = holder->session;

    // The core's "language" event rebuilds every window.
    app.core.postText("remote,4", R"({"name":"language"})");
    app.runUntilIdle();
    // The 4 is the window id from the launch arguments. A second line would mean that the window
    // had also asked itself to rebuild.
    EXPECT_EQ(logs.count("=====Global State Rebuild (win-4)====="), 1u);
    EXPECT_EQ(remote.window()->findChild<QWidget*>("remotePage"), page) << "the same page";
    EXPECT_FALSE(session->closed);
    EXPECT_EQ(remote.registry().find<FFI>("77"), session) << "the same session";
    EXPECT_EQ(holder->languageChanges, 1) << "the page was asked to re-read its texts";
}

TEST(Rebuild, TheMainWindowReTranslatesInPlace)
{
    AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    // A remote tab beside Home shows the strip.
    ASSERT_TRUE(handleUriLink(main, {"--connect", "987654321"}).handled);
    app.runUntilIdle();
    auto* home = main.window()->findChild<QWidget*>("homeTab");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->toolTip(), "Home");
    auto* page = main.window()->findChild<QWidget*>("homePage");
    // From here on a translation gives another text, so the tooltip can change only if the tab
    // reads it again.
    app.core.answer("translate", "Accueil");
    reloadCurrentWindow(main);
    EXPECT_EQ(main.window()->findChild<QWidget*>("homeTab"), home);
    EXPECT_EQ(main.window()->findChild<QWidget*>("homePage"), page);
    EXPECT_EQ(home->toolTip(), "Accueil");
}

} // namespace
} // namespace ui

/*
 * Starts the install window through the App's entry with a scripted core, clicks its widgets and
 * checks ticks, path and the calls the core received. A helper class owns the app, brings the
 * window to rest after each click and finds controls by object name. Answers have to be scripted
 * before the start, because the page reads its options and path while it is built. Each case opens
 * a fresh window, as a page that has begun installing does not return to choosing.
 */
#include "install_page.h"

#include <app_harness.h>
#include <ffi.h>
#include <scripted_file_picker.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

namespace ui {
namespace {

using Json = testing::ScriptedCore::Json;

// The "--install" window through the App's entry, shown, with its page's body at hand.
class InstallWindow
{
public:
    // `script` answers the core before the page reads it.
    template <class Script>
    explicit InstallWindow(Script script)
    {
        script(app.core);
        instance = &app.start({"--install"});
        app.runUntilIdle();
        window()->resize(800, 600);
        window()->show();
        QApplication::setActiveWindow(window());
        // Showing and resizing post events; they are worked off here so that later clicks meet the
        // final layout.
        settle();
        body = window()->findChild<InstallPageBody*>();
    }
    InstallWindow()
        : InstallWindow([](testing::ScriptedCore&) {})
    {}

    QWidget* window() { return instance->window(); }
    template <class W = QWidget>
    W* find(const char* name)
    {
        return window()->findChild<W*>(name);
    }
    // Brings the app to rest. Deferred deletions are asked for by type, because a plain
    // sendPostedEvents() outside an event loop can leave them waiting. The last run picks up work
    // those events have started.
    void settle()
    {
        app.runUntilIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app.runUntilIdle();
    }
    // A click where a person would click: through the window at the widget's point.
    void click(QWidget* widget, std::optional<QPoint> at = std::nullopt)
    {
        // The point is in the widget's own coordinates, its centre by default, and is mapped to
        // the window. The click then passes through Qt's hit test, so a disabled control behaves
        // as it would for a user.
        const QPoint local = at.value_or(widget->rect().center());
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window(), local));
        settle();
    }
    // A row's empty right end: the row flips without its check box being hit.
    void clickRowEnd(QWidget* row) { click(row, QPoint(row->width() - 4, row->height() / 2)); }
    // The opening parenthesis is part of the match, so a method whose name merely begins with this
    // one is not counted.
    std::vector<std::string> callsOf(const std::string& method) const
    {
        std::vector<std::string> out;
        for (const auto& call : app.core.calls()) {
            if (call.starts_with(method + "(")) {
                out.push_back(call);
            }
        }
        return out;
    }
    // The order is start menu, desktop icon, printer, the same as in the expected lists.
    std::vector<bool> ticks()
    {
        return {find<InstallOptionRow>("installStartMenu")->box()->isChecked(),
                find<InstallOptionRow>("installDesktopIcon")->box()->isChecked(),
                find<InstallOptionRow>("installPrinter")->box()->isChecked()};
    }

    // The harness owns what the two pointers below refer to; they are null until the constructor
    // has filled them.
    testing::AppHarness app;
    UiInstance* instance = nullptr;
    InstallPageBody* body = nullptr;
};

TEST(InstallPageOptions, ReadFromTheCoreAndSentInOrder)
{
    struct Case
    {
        const char* name;
        Json options;
        std::vector<bool> ticks;
        std::string sent;
    };
    const Case cases[] = {
        {"start menu off, the rest on",
         R"({"STARTMENUSHORTCUTS":"0","DESKTOPSHORTCUTS":"1","PRINTER":"1"})",
         {false, true, true},
         " desktopicon printer"},
        {"missing keys", "{}", {true, true, false}, " startmenu desktopicon"},
        {"all off", R"({"STARTMENUSHORTCUTS":"0","DESKTOPSHORTCUTS":"0","PRINTER":"0"})", {false, false, false}, ""},
        {"all on",
         R"({"STARTMENUSHORTCUTS":"1","DESKTOPSHORTCUTS":"1","PRINTER":"1"})",
         {true, true, true},
         " startmenu desktopicon printer"},
        {"no JSON object reads as {}", "[1, 2]", {true, true, false}, " startmenu desktopicon"},
        {"not JSON reads as {}", "STARTMENUSHORTCUTS=0", {true, true, false}, " startmenu desktopicon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallWindow w([&](testing::ScriptedCore& core) { core.answer("installInstallOptions", c.options); });
        ASSERT_NE(w.body, nullptr);
        EXPECT_EQ(w.ticks(), c.ticks);
        w.click(w.find("installAccept"));
        // The options text keeps its leading space, so the first case is recorded as
        // "installInstallMe( desktopicon printer, /Applications/Varno)". With all options off
        // nothing stands before the comma.
        EXPECT_EQ(w.callsOf("installInstallMe"),
                  std::vector<std::string>{"installInstallMe(" + c.sent + ", /Applications/Varno)"});
    }
}

// The page starts with ticks on, on, off. One click on the first box and one on the printer row's
// empty end give off, on, on, which shows that both ways flip exactly once.
TEST(InstallPageOptions, RowsFlipByTheBoxOrTheRow)
{
    InstallWindow w;
    w.click(w.find<InstallOptionRow>("installStartMenu")->box());
    w.clickRowEnd(w.find("installPrinter"));
    EXPECT_EQ(w.ticks(), (std::vector<bool>{false, true, true}));
    w.click(w.find("installAccept"));
    EXPECT_EQ(w.callsOf("installInstallMe"),
              std::vector<std::string>{"installInstallMe( desktopicon printer, /Applications/Varno)"});
}

// Hiding the row changes what is shown and not the value behind it: the printer is the one option
// on, and it is still sent.
TEST(InstallPageOptions, HiddenPrinterRowIsStillSent)
{
    InstallWindow w([](testing::ScriptedCore& core) {
        core.answer("installInstallOptions", R"({"STARTMENUSHORTCUTS":"0","DESKTOPSHORTCUTS":"0","PRINTER":"1"})");
        core.setOption("buildin", "hide-remote-printer-settings", "Y");
    });
    EXPECT_FALSE(w.find("installPrinter")->isVisible());
    EXPECT_TRUE(w.find("installDesktopIcon")->isVisible());
    w.click(w.find("installAccept"));
    EXPECT_EQ(w.callsOf("installInstallMe"),
              std::vector<std::string>{"installInstallMe( printer, /Applications/Varno)"});
}

// After Accept, clicks on the rows, their boxes and the four action buttons must change no tick,
// make no core call of the kinds checked and leave the host's log as it was.
TEST(InstallPageFlow, InstallingIsOneWay)
{
    InstallWindow w;
    auto* progress = w.find("installProgress");
    EXPECT_FALSE(progress->isVisible());
    w.click(w.find("installAccept"));
    EXPECT_TRUE(progress->isVisible());
    EXPECT_FALSE(w.body->enabled.get());
    // The first Accept has already made its call; clearing the record lets the checks below expect
    // none at all.
    w.app.core.clearCalls();
    const auto before = w.ticks();
    const auto logBefore = w.app.host.log.size();
    for (const char* row : {"installStartMenu", "installDesktopIcon", "installPrinter"}) {
        w.clickRowEnd(w.find(row));
        w.click(w.find<InstallOptionRow>(row)->box());
    }
    for (const char* button : {"installChangePath", "installCancel", "installRunWithoutInstall", "installAccept"}) {
        w.click(w.find(button));
    }
    EXPECT_EQ(w.ticks(), before);
    EXPECT_TRUE(w.callsOf("installInstallMe").empty());
    EXPECT_TRUE(w.callsOf("installRunWithoutInstall").empty());
    EXPECT_TRUE(w.callsOf("mainGetAppName").empty()) << "no folder picked";
    EXPECT_EQ(w.app.host.log.size(), logBefore) << "Cancel closed nothing";
    EXPECT_TRUE(progress->isVisible());
}

TEST(InstallPageFlow, ChangePathJoinsTheAppName)
{
    // A name other than the one in the initial path shows that the last part comes from the core's
    // answer and not from the old path.
    InstallWindow w([](testing::ScriptedCore& core) { core.answer("mainGetAppName", "App"); });
    auto picker = std::make_shared<testing::ScriptedFilePicker>();
    w.instance->registry().put<FilePicker>("", picker, true);
    auto* path = w.body->pathField();
    EXPECT_EQ(path->text(), "/Applications/Varno");

    picker->script(QStringList{"/Applications"});
    w.click(w.find("installChangePath"));
    EXPECT_EQ(path->text(), "/Applications/App");
    // One click opens one folder dialog, and it starts from the path shown at that moment.
    ASSERT_EQ(picker->calls.size(), 1u);
    EXPECT_EQ(picker->calls[0].kind, "folder");
    EXPECT_EQ(picker->calls[0].argument, "/Applications/Varno");

    // No value stands for a cancelled dialog.
    picker->script(std::nullopt);
    w.click(w.find("installChangePath"));
    EXPECT_EQ(path->text(), "/Applications/App") << "a cancelled pick keeps the path";

    picker->script(QStringList{"/Volumes/Disk/"});
    w.click(w.find("installChangePath"));
    EXPECT_EQ(path->text(), "/Volumes/Disk/App") << "one separator";

    // The core must receive the path picked last, not the one the page started with.
    w.click(w.find("installAccept"));
    EXPECT_EQ(w.callsOf("installInstallMe"),
              std::vector<std::string>{"installInstallMe( startmenu desktopicon, /Volumes/Disk/App)"});
}

// The core's answer true hides the button and false shows it. It is clicked only when shown, and
// must then make exactly one call.
TEST(InstallPageFlow, RunWithoutInstallOnlyWhenTheCoreSaysFalse)
{
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide);
        InstallWindow w([hide](testing::ScriptedCore& core) { core.answer("installShowRunWithoutInstall", hide); });
        auto* button = w.find("installRunWithoutInstall");
        EXPECT_EQ(button->isVisible(), !hide);
        if (!hide) {
            w.click(button);
            EXPECT_EQ(w.callsOf("installRunWithoutInstall"), std::vector<std::string>{"installRunWithoutInstall()"});
        }
    }
}

TEST(InstallPageFlow, ClosingTheWindowClosesTheRootAndTheWindow)
{
    InstallWindow w;
    auto root = w.instance->registry().find<FFI>();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->closed);
    w.app.host.log.clear();
    // Delivered as a window event, so the page's listener is tested along with onWindowClose().
    testing::windowEvents(w.window()).deliver(host::WindowEvent::Close);
    EXPECT_TRUE(root->closed);
    const auto control = w.app.host.logOf("main: ");
    // The last two entries are compared and earlier ones are allowed; the size check keeps end() -
    // 2 inside the list.
    ASSERT_GE(control.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(control.end() - 2, control.end()),
              (std::vector<std::string>{"main: setPreventClose false", "main: close"}));
}

TEST(InstallPageFlow, CancelClosesTheWindow)
{
    InstallWindow w;
    w.app.host.log.clear();
    w.click(w.find("installCancel"));
    // One entry exactly: Cancel asks for the close a single time.
    EXPECT_EQ(w.app.host.logOf("main: close"), std::vector<std::string>{"main: close"});
}

TEST(InstallPageFlow, PageRegistersItsTabModelForItsLifetime)
{
    InstallWindow w;
    auto controller = w.instance->registry().find<DesktopTabController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->tabType(), DesktopTabType::install);
    ASSERT_EQ(controller->length(), 1);
    // Deleting the page by hand runs its destructor while the app still lives, so the registry can
    // be asked afterwards. The helper's body pointer must not be used from here on.
    delete w.window()->findChild<InstallPage*>();
    EXPECT_EQ(w.instance->registry().find<DesktopTabController>(), nullptr);
}

} // namespace
} // namespace ui

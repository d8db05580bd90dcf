/*
 * Tests the update page from the outside: through its real window, with scripted core answers,
 * simulated mouse input and a log of what the host was asked to do. UpdateWindow starts the app
 * with the given answers and finds the page; the tests then click, hold or post the core's
 * replies, and check the stage, the texts and the number of core calls. Every step ends in
 * settle(), so the checks see a page with no work left that is due.
 */
#include "update_installed_page.h"

#include <app_harness.h>
#include <translate_options.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace ui {
namespace {

using Stage = UpdateInstalledPage::Stage;

// The "--update-installed" window through the App's entry, in UTC, with the page at hand.
class UpdateWindow
{
public:
    // The script runs before the app starts, because the page asks for the builds as soon as it is
    // constructed and later answers would miss that request.
    template <class Script>
    explicit UpdateWindow(Script script)
    {
        // The expected build texts contain local times, so the zone has to be fixed for them to
        // match.
        setenv("TZ", "UTC", 1);
        tzset();
        script(app.core);
        instance = &app.start({"--update-installed"});
        settle();
        window()->resize(480, 344);
        window()->show();
        QApplication::setActiveWindow(window());
        settle();
        page = window()->findChild<UpdateInstalledPage*>();
    }
    UpdateWindow()
        : UpdateWindow([](testing::ScriptedCore&) {})
    {}

    QWidget* window() { return instance->window(); }
    template <class W = QWidget>
    W* find(const char* name)
    {
        return window()->findChild<W*>(name);
    }
    void settle()
    {
        // The page's spinner ticks forever: virtual time moves only as far as the work due now.
        for (int i = 0; i < 3; ++i) {
            app.run();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The click is sent to the window at the widget's centre, not to the widget itself, so Qt's
    // own hit testing decides who receives it, as with a real mouse.
    void click(QWidget* widget)
    {
        QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(window(), widget->rect().center()));
        settle();
    }
    std::size_t calls(const std::string& method) const { return app.core.callCount(method); }
    // Holds the replies of mainUpdateInstalled until `reply` posts one.
    void holdUpdates()
    {
        standin_core::setReplyMode(standin_core::symbolOf("mainUpdateInstalled"), standin_core::ReplyMode::Manual);
    }
    // Answers the newest held call, which after a retry is the second one. The ASSERT ends only
    // this helper, not the test that called it.
    void reply(const std::string& answer)
    {
        const auto ports = standin_core::heldPorts(standin_core::symbolOf("mainUpdateInstalled"));
        ASSERT_FALSE(ports.empty());
        standin_core::postValue(ports.back(), standin_core::CoreValue::text(answer));
        settle();
    }
    QString text(const char* name) { return find<QLabel>(name)->text(); }

    testing::AppHarness app;
    UiInstance* instance = nullptr;
    UpdateInstalledPage* page = nullptr;
};

TEST(UpdateInstalledPage, DescribesBothBuildsAfterLoading)
{
    UpdateWindow w([](testing::ScriptedCore& core) {
        // The expected text below also shows that the "-rc1" suffix is dropped from the version.
        core.answer("mainGetInstalledBuild", R"({"version":"1.5.2-rc1","build_date":"2024-11-02 08:40 UTC"})");
        core.answer("mainGetVersion", "1.6.0");
        core.answer("mainGetBuildDate", "2025-03-07 14:05 UTC");
    });
    ASSERT_NE(w.page, nullptr);
    EXPECT_EQ(w.page->installedBuild(), "1.5.2 · 02.11.2024, 08:40");
    EXPECT_EQ(w.page->newBuild(), "1.6.0 · 07.03.2025, 14:05");
    EXPECT_EQ(w.text("updateInstalledInstalledBuild").toStdString(), "1.5.2 · 02.11.2024, 08:40");
    EXPECT_EQ(w.text("updateInstalledNewBuild").toStdString(), "1.6.0 · 07.03.2025, 14:05");
    EXPECT_EQ(w.page->stage(), Stage::ask);
    EXPECT_TRUE(w.find("updateInstalledClose")->isEnabled());
}

// The answers are an array instead of an object, a version that is a number instead of a string,
// and text that is no JSON. The new build has to stay empty too, although it does not come from
// this answer.
TEST(UpdateInstalledPage, UnreadableInstalledBuildLeavesBothEmpty)
{
    for (const char* answer : {R"(["1.5.2"])", R"({"version":152})", "not json"}) {
        SCOPED_TRACE(answer);
        UpdateWindow w([answer](testing::ScriptedCore& core) { core.answer("mainGetInstalledBuild", answer); });
        EXPECT_EQ(w.page->installedBuild(), "");
        EXPECT_EQ(w.page->newBuild(), "");
    }
}

TEST(UpdateInstalledPage, SuccessOpensTheInstalledCopyAndKeepsUpdating)
{
    UpdateWindow w;
    // Must come before the click, or the reply would not be held and the updating stage could not
    // be observed.
    w.holdUpdates();
    w.click(w.find("updateInstalledUpdate"));
    EXPECT_EQ(w.page->stage(), Stage::updating);
    EXPECT_FALSE(w.find("updateInstalledClose")->isEnabled());
    // Both buttons are hidden because the action stack has switched to its empty widget, not
    // because they were hidden one by one.
    EXPECT_FALSE(w.find("updateInstalledUpdate")->isVisible());
    EXPECT_FALSE(w.find("updateInstalledOpen")->isVisible());
    // Checked on both sides of the reply, which proves that the installed copy is opened only
    // after the update has succeeded.
    EXPECT_EQ(w.calls("mainOpenInstalled"), 0u);
    w.reply("");
    EXPECT_EQ(w.calls("mainOpenInstalled"), 1u);
    EXPECT_EQ(w.page->stage(), Stage::updating);
    EXPECT_FALSE(w.find("updateInstalledClose")->isEnabled());
}

TEST(UpdateInstalledPage, FailuresTellDeclinedApartAndTryAgain)
{
    struct Case
    {
        const char* answer;
        const char* text;
    };
    // The first answer is the one word with its own message; the second stands for any other error
    // text.
    const Case cases[] = {{"declined", "varno-update-declined"}, {"disk full", "varno-update-error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        UpdateWindow w;
        w.holdUpdates();
        w.click(w.find("updateInstalledUpdate"));
        w.reply(c.answer);
        EXPECT_EQ(w.page->stage(), Stage::failed);
        EXPECT_EQ(w.page->errorText(), c.answer);
        EXPECT_EQ(w.text("updateInstalledFailedText").toStdString(), translate(*w.instance, c.text));
        EXPECT_EQ(w.calls("mainOpenInstalled"), 0u);
        EXPECT_TRUE(w.find("updateInstalledClose")->isEnabled());
        auto* again = w.find<QPushButton>("updateInstalledUpdate");
        EXPECT_EQ(again->text().toStdString(), translate(*w.instance, "varno-try-again"));

        // The replies are still held, so the retry also stops in updating until the test answers
        // it.
        w.click(again);
        EXPECT_EQ(w.page->stage(), Stage::updating);
        EXPECT_EQ(w.calls("mainUpdateInstalled"), 2u);
        w.reply("");
        // One call in total: the failed attempt must not have opened the installed copy, only the
        // successful retry.
        EXPECT_EQ(w.calls("mainOpenInstalled"), 1u);
    }
}

TEST(UpdateInstalledPage, OpenInstalledCloseAndTheDragBand)
{
    UpdateWindow w;
    w.click(w.find("updateInstalledOpen"));
    EXPECT_EQ(w.calls("mainOpenInstalled"), 1u);
    EXPECT_EQ(w.find("updateInstalledClose")->toolTip(), "Close");
    // Drops what starting and the first click have logged, so that the comparison below sees only
    // the presses that follow.
    w.app.host.log.clear();
    // A press in the top band moves the window; one below it does not.
    QTest::mousePress(w.window()->windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
    QTest::mouseRelease(w.window()->windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
    // The band is 56 high, so y = 20 was inside it, while 300 is below it and still within the
    // window's height of 344.
    QTest::mousePress(w.window()->windowHandle(), Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseRelease(w.window()->windowHandle(), Qt::LeftButton, {}, QPoint(100, 300));
    // Comparing the whole list proves that exactly one of the two presses started a drag.
    EXPECT_EQ(w.app.host.logOf("main: startDragging"), std::vector<std::string>{"main: startDragging"});
    w.click(w.find("updateInstalledClose"));
    EXPECT_EQ(w.app.host.logOf("main: close"), std::vector<std::string>{"main: close"});
}

} // namespace
} // namespace ui

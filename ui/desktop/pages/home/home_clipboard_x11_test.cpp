// The own ID copied from the home page reaches the X server's clipboard: another program (xclip)
// reads the same text, as a paste elsewhere would.

#include "classic_pane.h"
#include "desktop_home_page.h"

#include <app_harness.h>
#include <clipboard.h>
#include <copyable_code.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

namespace ui {
namespace {

TEST(HomeClipboardX11, TheCopiedIdIsWhatAnotherProgramPastes)
{
    ASSERT_FALSE(testing::runCommand("command -v xclip").empty()) << "xclip is missing: install the package xclip";
    testing::AppHarness app;
    UiInstance& main = app.start({});
    app.runUntilIdle();
    auto* page = main.window()->findChild<DesktopHomePage*>("homePage");
    ASSERT_NE(page, nullptr);
    main.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.window()));

    QTest::mouseClick(page->idCard(), Qt::LeftButton, {}, page->idCard()->rect().center());
    app.runUntilIdle();
    EXPECT_EQ(clipboard(main).text(), "123 456 789");

    // The application answers xclip's request from its own event loop: turn it while xclip runs.
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    ASSERT_TRUE(xclip.waitForStarted());
    EXPECT_TRUE(testing::waitForReal([&] { return xclip.state() == QProcess::NotRunning; }));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    EXPECT_EQ(xclip.readAllStandardOutput().toStdString(), "123 456 789");
}

// xclip's view of the clipboard, the application's event loop turning while it reads.
std::string pastedElsewhere()
{
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    if (!xclip.waitForStarted()) {
        return "xclip did not start";
    }
    if (!testing::waitForReal([&] { return xclip.state() == QProcess::NotRunning; }) || xclip.exitCode() != 0) {
        return "xclip failed: " + xclip.readAllStandardError().toStdString();
    }
    return xclip.readAllStandardOutput().toStdString();
}

TEST(PasswordBoardX11, TheDoubleClickedIdIsWhatAnotherProgramPastesWithItsBlanks)
{
    ASSERT_FALSE(testing::runCommand("command -v xclip").empty()) << "xclip is missing: install the package xclip";
    testing::AppHarness app;
    app.core.answer("isIncomingOnly", true);
    UiInstance& main = app.start({});
    app.runUntilIdle();
    main.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.window()));
    app.advance(1000);
    auto* pane = main.window()->findChild<ClassicHomePane*>("classicHomePane");
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->idField()->text(), "123 456 789");

    QTest::mouseDClick(pane->idField(), Qt::LeftButton);
    app.runUntilIdle();
    EXPECT_EQ(pastedElsewhere(), "123 456 789");
}

} // namespace
} // namespace ui

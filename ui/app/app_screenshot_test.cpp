#include <app_harness.h>
#include <connect_routing.h>
#include <screenshot.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPushButton>

namespace ui {
namespace {

TEST(AppScreenshot, MainWindow)
{
    testing::AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    auto* window = main.window();
    window->show();
    EXPECT_EQ(window->findChild<QWidget*>("tabBar")->height(), 28);
    // With a remote tab beside it, the Home tab shows its icon with "Home" as its tooltip.
    ASSERT_TRUE(handleUriLink(main, {"--connect", "987654321"}).handled);
    app.runUntilIdle();
    auto* home = window->findChild<QWidget*>("homeTab");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->toolTip(), "Home");
    EXPECT_EQ(window->findChild<QWidget*>("tabBar")->height(), 28);
    ASSERT_NE(window->findChild<QWidget*>("homePage"), nullptr);
    const auto path = testing::screenshot(*window, "main_window");
    ASSERT_FALSE(path.empty());
    EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 0);
}

} // namespace
} // namespace ui

#include <app_harness.h>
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
    auto* home = window->findChild<QPushButton*>("homeTab");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->text(), "Home");
    EXPECT_EQ(home->parentWidget()->height(), 28);
    ASSERT_NE(window->findChild<QWidget*>("homePage"), nullptr);
    const auto path = testing::screenshot(*window, "main_window");
    ASSERT_FALSE(path.empty());
    EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 0);
}

} // namespace
} // namespace ui

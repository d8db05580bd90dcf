// The popup menu on a machine with two screens: the offscreen platform reads them from a screens
// file, written before the application starts.

#include "popup_menu.h"

#include <fake_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ui {
namespace {

// It has to equal the rectangle that main writes for "External", since second() recognises the
// screen by its exact geometry. QRect counts whole pixels, so right() is 800 + 1024 - 1 = 1823.
const QRect kSecondScreen{800, 0, 1024, 768};

// Puts the program's window on the second screen before each test: inset by 100 on every side, it
// covers 824x568 from (900, 100). The popup takes its screen from this window, so the window has
// to be there before a menu opens.
class PopupMenuTwoScreens : public ::testing::Test
{
protected:
    PopupMenuTwoScreens()
    {
        MyTheme::applyToWindow(*instance, ThemeMode::light);
        window()->setScreen(second());
        window()->setGeometry(kSecondScreen.adjusted(100, 100, -100, -100));
        window()->show();
        scheduler->runPending();
    }
    QWidget* window() { return instance->window(); }
    QScreen* second()
    {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry() == kSecondScreen) {
                return screen;
            }
        }
        return nullptr;
    }
    // Opens a five-item menu and returns its window. The popup is looked up straight after spawn,
    // with no scheduler run between, because showMenu has it shown by the time it returns.
    PopupMenuWindow* open(const QRect& anchor)
    {
        PopupMenuItems items;
        for (const char* text : {"Connect", "Transfer file", "View camera", "Terminal", "Rename"}) {
            items.push_back(std::make_unique<PopupMenuItem>(*instance, new QLabel(text)));
        }
        // The task is a parameter of the lambda and not a capture: parameters are kept in the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement.
        instance->spawn([](Task<std::optional<std::string>> menu) -> Task<void> {
            co_await std::move(menu);
        }(showMenu(*instance, *window(), std::move(items), anchor)));
        return qobject_cast<PopupMenuWindow*>(QApplication::activePopupWidget());
    }
    // The card's rectangle in global coordinates. The popup window itself is larger, as it also
    // holds the shadow, so its own geometry would not do for the comparison with the screen.
    QRect cardOnScreen(PopupMenuWindow* popup)
    {
        auto* card = popup->findChild<QWidget*>("popupMenuCard");
        return {card->mapToGlobal(QPoint(0, 0)), card->size()};
    }

    // The order of these three members matters: host and instance are built from scheduler, and
    // instance from host, so destruction in reverse order takes the instance down first.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host{*scheduler};
    std::unique_ptr<UiInstance> instance = std::make_unique<UiInstance>(host, scheduler);
};

TEST_F(PopupMenuTwoScreens, AMenuOnTheSecondScreenIsFittedInsideIt)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_NE(second(), nullptr);
    ASSERT_EQ(window()->screen(), second());
    struct Case
    {
        const char* name;
        QPoint anchor;
    };
    // The first anchor leaves only 24 px to the right and 8 below, so the card must move both left
    // and up. The second lies one pixel inside the border with the first screen.
    for (const Case& c : {Case{"near its bottom-right corner", {1800, 760}}, Case{"near its left edge", {801, 5}}}) {
        SCOPED_TRACE(c.name);
        PopupMenuWindow* popup = open(QRect(c.anchor, QSize(20, 20)));
        ASSERT_NE(popup, nullptr);
        const QRect card = cardOnScreen(popup);
        EXPECT_TRUE(kSecondScreen.contains(card))
            << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
        EXPECT_TRUE(card.left() == c.anchor.x() || card.right() == kSecondScreen.right())
            << "at the anchor's left edge, or moved left just enough";
        QTest::keyClick(popup, Qt::Key_Escape);
        scheduler->runPending();
        // Deferred deletions are not carried out by themselves here, as no event loop runs.
        // Sending them now removes the closed popup before the next case opens its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace ui

int main(int argc, char** argv)
{
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's file.
    const auto file =
        std::filesystem::temp_directory_path() / ("popup_menu_screens_" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << R"({"screens": [)"
                        << R"({"name": "Built-in", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96},)"
                        << R"({"name": "External", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96})"
                        << "]}";
    const std::string platform = "offscreen:configfile=" + file.string();
    // This has to come before QApplication is constructed, which picks and starts the platform
    // plugin. The last argument 1 replaces a platform already set in the environment, while the 0
    // below keeps logging rules that are already set.
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    setenv("QT_LOGGING_RULES", "qt.qpa.fonts=false", 0);
    QApplication app(argc, argv);
    std::filesystem::remove(file);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Checks that the main window's dialog manager is a single object and that a dialog it shows
 * becomes a layer of the root overlay.
 */
#include <app_harness.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <overlay_host.h>

#include <gtest/gtest.h>

#include <QLabel>

namespace ui {
namespace {

TEST(DialogManagerWindowWide, TheWindowRootsManagerShowsInTheRootOverlay)
{
    testing::AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    FFI* global = globalFFI(main);
    ASSERT_NE(global, nullptr);
    ASSERT_NE(rootOverlay(main), nullptr) << "installed at start-up";
    auto& manager = global->dialogManager();
    EXPECT_EQ(&manager, &global->dialogManager()) << "made once";
    // The future stays pending because nothing here closes the dialog.
    auto future = manager.show<int>([](DialogContext<int>&) { return new QLabel("hello"); });
    EXPECT_FALSE(future.done());
    ASSERT_EQ(rootOverlay(main)->layers().size(), 1u);
    // The home page has labels of its own: the dialog's is the one saying hello.
    QLabel* hello = nullptr;
    for (auto* label : main.window()->findChildren<QLabel*>()) {
        hello = label->text() == "hello" ? label : hello;
    }
    // Stays null when no label matched, so this must stop the test before the pointer is used.
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(rootOverlay(main)->isAncestorOf(hello));
}

} // namespace
} // namespace ui

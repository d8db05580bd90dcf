/*
 * Renders a typical action menu over a card in the program's window and saves the result as one
 * picture. Menu entries go through buildMenuItems to become popup items, and showMenu opens them
 * in a window of their own. As that window is separate, the test grabs both windows and paints the
 * popup onto the main window's image before handing it to the screenshot helper. The checks cover
 * only that a popup opened, that a file was written and that its size is right; the look is left
 * to the viewer.
 */
#include "menu_entries.h"

#include <screenshot.h>
#include <window_fixture.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {
namespace {

class MenuScreenshot : public testing::WindowFixture
{};

// A peer card's action menu, opened under the card's menu button, as a person sees it.
TEST_F(MenuScreenshot, ProgramPopupWithButtonSwitchAndDivider)
{
    auto* card = new QLabel("  Office laptop\n  123 456 789", window());
    card->setGeometry(40, 40, 240, 64);
    card->setFrameShape(QFrame::StyledPanel);
    card->show();

    // Shared with the switch entry below; starting at true, it makes the picture show the switch
    // turned on.
    auto remember = std::make_shared<Rx<bool>>(true);
    const ui::MenuEntries entries{
        std::make_shared<MenuEntryButton>(
            menuText("Connect"), [] {}, MenuEntryOptions{.dismissOnClicked = true, .padding = QMargins(16, 0, 16, 0)}),
        std::make_shared<MenuEntryButton>(
            menuText("Transfer file"), [] {},
            MenuEntryOptions{.dismissOnClicked = true, .padding = QMargins(16, 0, 16, 0)}),
        std::make_shared<MenuEntryButton>(
            menuText("View camera"), [] {},
            MenuEntryOptions{.enabled = std::make_shared<Rx<bool>>(false), .padding = QMargins(16, 0, 16, 0)}),
        std::make_shared<MenuEntryDivider>(),
        std::make_shared<MenuEntrySwitchSync>(
            remember, [](bool) -> Task<void> { co_return; }, "Remember password",
            MenuEntryOptions{.padding = QMargins(16, 0, 16, 0)}),
        std::make_shared<MenuEntryDivider>(),
        std::make_shared<MenuEntryButton>(
            menuText("Rename"), [] {}, MenuEntryOptions{.dismissOnClicked = true, .padding = QMargins(16, 0, 16, 0)}),
    };
    // A 24 px square just under the card's right end: (240 - 24, 64) in the card is (256, 104) in
    // the window, and the menu's top-left corner is wanted there.
    const QRect anchor(card->mapToGlobal(QPoint(card->width() - 24, card->height())), QSize(24, 24));
    auto menu =
        showMenu(*instance, *window(), buildMenuItems(*instance, entries, MenuConfig{.boxWidth = 200}), anchor, 8);
    settle();
    auto* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);

    // The window with the popup drawn where it lies over it.
    QPixmap shot = window()->grab();
    {
        QPainter painter(&shot);
        // The offset is taken from the popup window's corner and not the card's, because the
        // grabbed image includes the shadow around the card.
        painter.drawPixmap(window()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    auto* view = new QLabel;
    view->setPixmap(shot);
    view->resize(shot.size());
    const auto path = testing::screenshot(*view, "popup_menu_peer_card");
    // The label has no parent to delete it, and a failing ASSERT below leaves the test at once, so
    // it is deleted first.
    delete view;
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), window()->size());
}

} // namespace
} // namespace ui

/*
 * Sends made-up mouse presses to a label inside the row and checks whether the menu opens, where,
 * and with which entries. The presses reach the wrapper's filter because a plain label ignores
 * them and Qt passes them on to its parent, the row. The builder returns one entry more each time,
 * so a menu that was not rebuilt would show by its size.
 */
#include "session_tab_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace ui {
namespace {

struct Tab
{
    Tab()
    {
        wrapper = new SessionTabMenu([this] { return canOpen; },
                                     [this] {
                                         // The first opening yields "Entry 0", the second "Entry
                                         // 0" and "Entry 1".
                                         ++builds;
                                         std::vector<TabMenuEntry> entries;
                                         for (int i = 0; i < builds; ++i) {
                                             entries.push_back({"Entry " + std::to_string(i), [this] { ++taps; }});
                                         }
                                         return entries;
                                     },
                                     &page);
        // Added before the page is shown, so it becomes visible with it; Qt does not show children
        // that are added later on its own.
        label = new QLabel("Demo peer", wrapper->labelRow());
        wrapper->resize(160, 28);
        page.show();
    }
    void press(Qt::MouseButton button, Qt::MouseButtons held, QPoint at = {30, 10})
    {
        // `button` is the one that caused the press, `held` the full set that is down; the filter
        // compares the second.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(label->mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    }

    QWidget page;
    QLabel* label;
    SessionTabMenu* wrapper;
    bool canOpen = true;
    int builds = 0;
    int taps = 0;
};

TEST(SessionTabMenu, OnlyTheRightButtonAloneOpens)
{
    struct Case
    {
        const char* name;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        bool canOpen;
        bool opens;
    };
    const Case cases[] = {
        {"right alone", Qt::RightButton, Qt::RightButton, true, true},
        {"right with left held", Qt::RightButton, Qt::RightButton | Qt::LeftButton, true, false},
        {"can-open says no", Qt::RightButton, Qt::RightButton, false, false},
        {"left button", Qt::LeftButton, Qt::LeftButton, true, false},
        {"middle button", Qt::MiddleButton, Qt::MiddleButton, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tab t;
        t.canOpen = c.canOpen;
        t.press(c.button, c.held);
        // If nothing opened, `menu()` creates the menu only here, and a new one is hidden.
        EXPECT_EQ(t.wrapper->menu().isVisible(), c.opens);
        EXPECT_EQ(t.builds, c.opens ? 1 : 0) << "entries are built only for an opening";
        t.wrapper->menu().close();
    }
}

TEST(SessionTabMenu, WidthPositionAndEntriesPerOpening)
{
    Tab t;
    EXPECT_TRUE(t.wrapper->entries().empty());
    t.press(Qt::RightButton, Qt::RightButton, {40, 12});
    QMenu& menu = t.wrapper->menu();
    ASSERT_TRUE(menu.isVisible());
    EXPECT_GE(menu.width(), SessionTabMenu::kMinimumWidth);
    EXPECT_EQ(menu.pos(), t.label->mapToGlobal(QPoint(40, 12))) << "at the press";
    EXPECT_EQ(menu.actions().size(), 1);
    menu.close();

    // The `menu` reference stays good, since the second opening refills the same object.
    t.press(Qt::RightButton, Qt::RightButton, {40, 12});
    EXPECT_EQ(t.builds, 2);
    ASSERT_EQ(menu.actions().size(), 2) << "rebuilt for each opening";
    EXPECT_EQ(t.wrapper->entries().size(), 2u);
    EXPECT_EQ(menu.actions()[1]->text(), "Entry 1");
    // Activates the entry without a click and so runs the callback that counts `taps`.
    menu.actions()[1]->trigger();
    EXPECT_EQ(t.taps, 1);
    menu.close();
}

} // namespace
} // namespace ui

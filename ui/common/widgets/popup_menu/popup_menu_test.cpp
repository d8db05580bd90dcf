/*
 * Checks the open menu through real widgets: where it appears, how large its card is, how it
 * scrolls, and how it closes. The fixture builds label items and awaits showMenu in a spawned
 * task, which writes the outcome into `result` and `completed`. Tests then find the popup through
 * QApplication and act on it with mouse, key or window events. After a closing action they call
 * settle() before reading the outcome, since the task has to resume first. The last test shows the
 * card without a popup window around it.
 */
#include "popup_menu.h"

#include <window_fixture.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace ui {
namespace {

// The members are public because the closing functions in EveryCloseCompletesWithAnEmptyResult
// reach them through a PopupMenus&, which protected access would refuse from a derived test class.
class PopupMenus : public testing::WindowFixture
{
public:
    using WindowFixture::window;

    // A label item; `onTap` runs when it is chosen.
    std::unique_ptr<QWidget> item(const QString& text, std::function<void()> onTap = {})
    {
        auto* label = new QLabel(text);
        // The shared object name lets tests collect just these labels with findChildren, leaving
        // out other QLabels the popup might hold.
        label->setObjectName("label");
        return std::make_unique<PopupMenuItem>(*instance, label, PopupMenuItem::Options{.onTap = std::move(onTap)});
    }
    PopupMenuItems items(std::initializer_list<QString> texts)
    {
        PopupMenuItems list;
        for (const auto& text : texts) {
            list.push_back(item(text));
        }
        return list;
    }
    // Opens the menu in a task of the instance, which records how it ended.
    void open(PopupMenuItems list, QRect anchor = {100, 80, 60, 24})
    {
        // The fixture and the task come in as parameters, so the coroutine's frame keeps them
        // after the temporary lambda is gone. The fixture is a plain pointer and has to outlive
        // the task.
        instance->spawn([](PopupMenus* self, Task<std::optional<std::string>> menu) -> Task<void> {
            self->result = co_await std::move(menu);
            self->completed = true;
        }(this, showMenu(*instance, *window(), std::move(list), anchor)));
    }
    // Null when no popup is active or the active one is of another type. card() dereferences it
    // unchecked, so it may be called only while a menu is open.
    PopupMenuWindow* popup() { return qobject_cast<PopupMenuWindow*>(QApplication::activePopupWidget()); }
    QWidget* card() { return popup()->findChild<QWidget*>("popupMenuCard"); }

    bool completed = false;
    // Starts with a text, so that the empty result of a closed menu can be told from a task that
    // never finished.
    std::optional<std::string> result{"unset"};
};

TEST_F(PopupMenus, FullyShownAtTheAnchorWhenShowMenuReturns)
{
    open(items({"Connect", "Transfer file"}), {100, 80, 60, 24});
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(popup()->isVisible());
    EXPECT_EQ(popup()->windowOpacity(), 1.0);
    EXPECT_EQ(card()->mapToGlobal(QPoint(0, 0)), window()->screen()->geometry().topLeft() + QPoint(100, 80))
        << "at the anchor's top-left corner, with no margin";
    for (auto* label : popup()->findChildren<QLabel*>("label")) {
        EXPECT_TRUE(label->isVisible());
    }
    // The first paint already shows the whole card: no fade, no growth.
    const QImage frame = popup()->grab().toImage();
    // Half of the 8 px padding, so 4 px below the card's top edge: above the first item, where no
    // text can change the colour.
    const QPoint inside = card()->geometry().topLeft() + QPoint(card()->width() / 2, PopupMenu::kVerticalPadding / 2);
    EXPECT_EQ(frame.pixelColor(inside), MyTheme::current(*instance).scheme.surfaceContainer);
    EXPECT_FALSE(completed);
}

TEST_F(PopupMenus, WidthFollowsTheWidestItemAndItemsAreAtLeastTwentyHigh)
{
    open(items({"Copy", "Open in a new window"}));
    const auto sizes = popup()->menu().itemSizes();
    ASSERT_EQ(sizes.size(), 2u);
    const auto labels = popup()->findChildren<QLabel*>("label");
    // The wider label's hint plus 16 px of padding on each side. The card's width must equal this
    // exactly, which also shows that the list adds nothing at the sides.
    const int widest = std::max(labels[0]->sizeHint().width(), labels[1]->sizeHint().width()) +
                       PopupMenuItem::kDefaultPadding.left() + PopupMenuItem::kDefaultPadding.right();
    EXPECT_EQ(card()->width(), widest);
    for (const QSize& size : sizes) {
        EXPECT_EQ(size.width(), widest) << "every item takes the list's width";
        EXPECT_GE(size.height(), PopupMenuItem::kDefaultHeight);
    }
    // Nothing but the two items and 8 px above and below makes up the height, so there is no gap
    // between items.
    EXPECT_EQ(card()->height(), sizes[0].height() + sizes[1].height() + 2 * PopupMenu::kVerticalPadding);
}

TEST_F(PopupMenus, AMenuTallerThanTheScreenIsLimitedToItAndScrolls)
{
    PopupMenuItems list;
    // Sixty items of at least 20 px, with the 16 px of card padding, come to 1216 px or more,
    // which has to exceed the screen's height for this test to apply.
    for (int i = 0; i < 60; ++i) {
        list.push_back(item("Peer " + QString::number(i)));
    }
    open(std::move(list), {100, 300, 60, 24});
    const QRect screen = window()->screen()->availableGeometry();
    EXPECT_EQ(card()->height(), screen.height());
    // The anchor asks for y = 300, but a card as tall as the available area fits only from its top
    // edge.
    EXPECT_EQ(card()->mapToGlobal(QPoint(0, 0)).y(), screen.top());
    EXPECT_GT(popup()->findChild<QScrollArea*>()->verticalScrollBar()->maximum(), 0);
}

TEST_F(PopupMenus, EveryCloseCompletesWithAnEmptyResult)
{
    struct Case
    {
        const char* name;
        std::function<void(PopupMenus&)> close;
    };
    const Case cases[] = {
        {"a click outside",
         [](PopupMenus& t) { QTest::mouseClick(t.window()->windowHandle(), Qt::LeftButton, {}, QPoint(700, 550)); }},
        {"Escape", [](PopupMenus& t) { QTest::keyClick(t.popup(), Qt::Key_Escape); }},
        {"a choice",
         [](PopupMenus& t) {
             auto* chosen = t.popup()->findChildren<PopupMenuItem*>().front();
             QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->rect().center());
         }},
        {"the window deactivating",
         [](PopupMenus& t) {
             // The event is sent by hand to the window the menu was opened from, so the case does
             // not depend on a window manager changing the activation.
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(t.window(), &deactivate);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the outcome of the previous round is cleared; otherwise
        // a menu that never completed would pass.
        completed = false;
        result = "unset";
        open(items({"Connect", "Remove"}));
        settle();
        ASSERT_NE(popup(), nullptr);
        ASSERT_FALSE(completed);
        c.close(*this);
        settle();
        EXPECT_TRUE(completed);
        EXPECT_EQ(result, std::nullopt);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST_F(PopupMenus, AChosenItemRunsItsTapBeforeTheMenuCloses)
{
    bool openWhenTapped = false;
    PopupMenuItems list;
    // The check runs inside the tap itself, the only moment that can tell whether the menu was
    // still open; after settle() it is gone either way.
    list.push_back(item("Rename", [&] { openWhenTapped = popup() && popup()->isVisible(); }));
    open(std::move(list));
    auto* chosen = popup()->findChild<PopupMenuItem*>();
    QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->rect().center());
    settle();
    EXPECT_TRUE(openWhenTapped);
    EXPECT_TRUE(completed);
}

TEST_F(PopupMenus, AMenuWithoutItemsIsAnEmptyCardThatClosesNormally)
{
    open({});
    // With no items only the padding remains, 2 * 8 = 16 px.
    EXPECT_EQ(card()->height(), 2 * PopupMenu::kVerticalPadding);
    QTest::keyClick(popup(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(completed);
}

TEST_F(PopupMenus, TheStaticBodyHasNoMenuToClose)
{
    bool tapped = false;
    PopupMenuItems list;
    list.push_back(item("Pin", [&] { tapped = true; }));
    // Parented to the window, which deletes it. Without a PopupMenuWindow around it, the item's
    // tap still runs but its closing step finds nothing to close.
    auto* body = new PopupMenu(*instance, std::move(list), window());
    body->show();
    settle();
    auto* chosen = body->findChild<PopupMenuItem*>();
    clickCentre(chosen);
    EXPECT_TRUE(tapped);
    EXPECT_TRUE(body->isVisible());
    EXPECT_EQ(body->itemSizes().front().height(), PopupMenuItem::kDefaultHeight);
}

} // namespace
} // namespace ui

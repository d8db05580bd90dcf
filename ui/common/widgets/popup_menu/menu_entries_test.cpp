/*
 * Drives the entries through a real popup window: tests open a menu, click widgets found by object
 * name, and check the entry, the store and whether the menu is still open. Switches mostly work
 * against a Store whose getter and setter each wait for a delay of 5. Tests move time on with
 * advance(): 5 for the read at creation, 10 for a write and its read-back. Checks made before such
 * a step cover what is shown while an answer is pending.
 */
#include "menu_entries.h"

#include <log_capture.h>
#include <theme_style.h>
#include <window_fixture.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include <stdexcept>

namespace ui {
namespace {

class MenuEntries : public testing::WindowFixture
{
public:
    // The parameter needs the ui:: prefix, as the fixture class hides the plain name.
    void open(const ui::MenuEntries& entries)
    {
        // showMenu opens the window while the argument is evaluated; the coroutine only waits for
        // the close. The task comes in as a parameter, which lives in the coroutine's frame,
        // whereas a capture would go with the temporary lambda.
        instance->spawn([](Task<std::optional<std::string>> menu) -> Task<void> {
            co_await std::move(menu);
        }(showMenu(*instance, *window(), buildMenuItems(*instance, entries, MenuConfig{}), QRect(120, 90, 80, 24))));
        settle();
    }
    PopupMenuWindow* popup() { return qobject_cast<PopupMenuWindow*>(QApplication::activePopupWidget()); }
    bool menuOpen() { return popup() != nullptr; }
    template <class W = QWidget>
    W* find(const char* name)
    {
        return popup() ? popup()->findChild<W*>(name) : nullptr;
    }
    void click(QWidget* widget)
    {
        // ASSERT_NE leaves only this helper; the calling test goes on with the failure recorded.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    bool shownIn(const char* label, const QColor& colour)
    {
        // applyStyle sets the colour through the style sheet, so it is looked for there. The label
        // must exist in an open menu, as the result of find is not checked.
        return find<QLabel>(label)->styleSheet().contains(cssColor(colour));
    }

    // An option behind an asynchronous getter and setter, as the core's are.
    struct Store
    {
        bool value = false;
        // Set: the setter keeps this instead of what it was given (a core that refuses).
        std::optional<bool> forced{};
        int writes = 0;
        bool failGet = false;
        bool failSet = false;
    };
    MenuEntrySwitch::Getter getter(Store& store)
    {
        // The store is held by reference and must outlive the tasks. The coroutine reaches its
        // captures through the lambda object, which stays alive because the awaiting task keeps
        // the std::function in its own frame.
        return [this, &store]() -> Task<bool> {
            co_await instance->delay(5);
            if (store.failGet) {
                throw std::runtime_error("option store unreachable");
            }
            co_return store.value;
        };
    }
    MenuEntrySwitch::Setter setter(Store& store)
    {
        return [this, &store](bool value) -> Task<void> {
            co_await instance->delay(5);
            if (store.failSet) {
                throw std::runtime_error("option refused");
            }
            // Refused writes count too, failed ones do not. With forced at false, a write of true
            // leaves value at false and writes at 1.
            ++store.writes;
            store.value = store.forced.value_or(value);
        };
    }
    // Reading begins at creation, so the state stays false until advance(5).
    std::shared_ptr<MenuEntrySwitch> switchEntry(Store& store, MenuEntryOptions options = {})
    {
        return MenuEntrySwitch::create(*instance, getter(store), setter(store), "Show remote cursor",
                                       std::move(options));
    }
};

TEST_F(MenuEntries, TheDismissCallbackRunsAfterTheCloseAndBeforeTheAction)
{
    // Each callback records whether the menu was open when it ran, so one comparison checks both
    // the order and the close.
    std::vector<std::string> order;
    auto entry = std::make_shared<MenuEntryButton>(
        menuText("Connect"), [&] { order.push_back(menuOpen() ? "action in open menu" : "action"); },
        MenuEntryOptions{.dismissOnClicked = true,
                         .dismissCallback = [&] { order.push_back(menuOpen() ? "dismiss in open menu" : "dismiss"); }});
    open({entry});
    click(find("menuEntryButton"));
    EXPECT_EQ(order, (std::vector<std::string>{"dismiss", "action"}));
    EXPECT_FALSE(menuOpen());
}

TEST_F(MenuEntries, AnEntryThatDoesNotDismissKeepsTheMenuOpen)
{
    int runs = 0;
    bool dismissed = false;
    auto entry = std::make_shared<MenuEntryButton>(
        menuText("Refresh"), [&] { ++runs; }, MenuEntryOptions{.dismissCallback = [&] { dismissed = true; }});
    open({entry});
    click(find("menuEntryButton"));
    click(find("menuEntryButton"));
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(dismissed);
    EXPECT_TRUE(menuOpen());
}

TEST_F(MenuEntries, ADisabledButtonGreysAtOnceAndItsClickClosesTheMenuWithoutTheAction)
{
    auto enabled = std::make_shared<Rx<bool>>(true);
    bool ran = false;
    auto entry = std::make_shared<MenuEntryButton>(
        menuText("Transfer file"), [&] { ran = true; }, MenuEntryOptions{.enabled = enabled});
    open({entry});
    EXPECT_TRUE(shownIn("menuEntryText", MenuEntryBase::enabledStyle(*instance).color));
    enabled->set(false);
    settle();
    EXPECT_TRUE(shownIn("menuEntryText", MenuEntryBase::disabledStyle(*instance).color));
    EXPECT_FALSE(find("menuEntryButton")->isEnabled());
    // The disabled row passes press and release on to the PopupMenuItem, whose own click closes
    // the menu without asking the entry.
    click(find("menuEntryButton"));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(menuOpen()) << "the click fell through to the item, which closes the menu";
}

TEST_F(MenuEntries, AButtonWithoutAnObservableGetsOneThatDisablesIt)
{
    bool ran = false;
    auto entry = std::make_shared<MenuEntryButton>(menuText("Rename"), [&] { ran = true; });
    open({entry});
    ASSERT_NE(entry->options.enabled, nullptr);
    entry->options.enabled->set(false);
    settle();
    EXPECT_FALSE(find("menuEntryButton")->isEnabled());
}

TEST_F(MenuEntries, ASwitchShowsWhatTheGetterReportsAfterItsWrite)
{
    struct Case
    {
        const char* name;
        std::optional<bool> forced{};
        bool shown;
    };
    const Case cases[] = {
        {"the write holds", std::nullopt, true},
        {"the store refuses it", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Store store{.forced = c.forced};
        auto entry = switchEntry(store);
        open({entry});
        // Lets the initial read finish, so it cannot answer in the middle of the write below.
        advance(5);
        auto* box = find<QCheckBox>("menuSwitchBox");
        EXPECT_FALSE(box->isChecked());
        click(box);
        EXPECT_FALSE(box->isChecked()) << "the box waits for the read-back";
        // 5 for the setter, then 5 for the getter that reads back.
        advance(10);
        EXPECT_EQ(store.writes, 1);
        EXPECT_EQ(box->isChecked(), c.shown);
        EXPECT_TRUE(menuOpen());
        // Closes this case's menu, so that popup() finds the next one in the following round.
        QTest::keyClick(popup(), Qt::Key_Escape);
        settle();
    }
}

TEST_F(MenuEntries, ASwitchReadsItsStateAtCreation)
{
    Store store{.value = true};
    auto entry = switchEntry(store);
    open({entry});
    EXPECT_FALSE(find<QCheckBox>("menuSwitchBox")->isChecked()) << "false until the getter answers";
    advance(5);
    EXPECT_TRUE(find<QCheckBox>("menuSwitchBox")->isChecked());
}

TEST_F(MenuEntries, ARowClickTogglesTheSwitchAndDismissesWhenAsked)
{
    Store store;
    bool dismissed = false;
    auto entry = switchEntry(store, {.dismissOnClicked = true, .dismissCallback = [&] { dismissed = true; }});
    open({entry});
    advance(5);
    // The label lets the click through to the row, so this takes the row's path and not the box's.
    click(find<QLabel>("menuSwitchLabel"));
    EXPECT_FALSE(menuOpen());
    EXPECT_TRUE(dismissed);
    // The write runs on in its spawned task after the menu has closed, and the entry held by the
    // test still receives the result.
    advance(10);
    EXPECT_TRUE(store.value);
    EXPECT_TRUE(entry->curOption().get());
}

TEST_F(MenuEntries, ASwitchDisabledWhileOpenGreysOnlyItsBox)
{
    Store store;
    auto enabled = std::make_shared<Rx<bool>>(true);
    auto entry = switchEntry(store, {.enabled = enabled});
    open({entry});
    advance(5);
    enabled->set(false);
    settle();
    EXPECT_FALSE(find("menuSwitchBox")->isEnabled());
    EXPECT_TRUE(find("menuEntrySwitch")->isEnabled()) << "the row keeps the handler it was built with";
    // The disabled box passes the click to the enabled row, which writes true: hence one write,
    // with the menu left open because dismissOnClicked is false.
    click(find("menuSwitchBox"));
    advance(10);
    EXPECT_EQ(store.writes, 1);
    EXPECT_TRUE(menuOpen());
}

TEST_F(MenuEntries, AClickOnASwitchDisabledAtBuildClosesTheMenuAndWritesNothing)
{
    Store store;
    auto entry = switchEntry(store, {.enabled = std::make_shared<Rx<bool>>(false)});
    open({entry});
    advance(5);
    click(find("menuSwitchBox"));
    advance(10);
    EXPECT_EQ(store.writes, 0);
    EXPECT_FALSE(menuOpen());
}

TEST_F(MenuEntries, AnEmptyOptionIsIgnored)
{
    Store store;
    auto entry = switchEntry(store);
    auto owned = std::make_shared<Rx<bool>>(true);
    int syncWrites = 0;
    auto sync = std::make_shared<MenuEntrySwitchSync>(
        owned,
        [&](bool) -> Task<void> {
            ++syncWrites;
            co_return;
        },
        "Lock after session end");
    instance->spawn(entry->setOption(std::nullopt));
    instance->spawn(sync->setOption(std::nullopt));
    // Longer than the 10 that a write and its read-back take, so a write started by mistake would
    // show.
    advance(20);
    EXPECT_EQ(store.writes, 0);
    EXPECT_EQ(syncWrites, 0);
    EXPECT_TRUE(owned->get());
}

TEST_F(MenuEntries, ASyncSwitchStoresTheValueAfterItsSetter)
{
    auto owned = std::make_shared<Rx<bool>>(false);
    // Starts as true, so false afterwards proves that the setter ran and saw the state before the
    // change.
    bool seenBySetter = true;
    auto entry = std::make_shared<MenuEntrySwitchSync>(
        owned,
        [&](bool) -> Task<void> {
            seenBySetter = owned->get();
            co_await instance->delay(5);
        },
        "Follow remote cursor");
    open({entry});
    click(find("menuSwitchBox"));
    EXPECT_FALSE(owned->get());
    advance(5);
    EXPECT_FALSE(seenBySetter);
    EXPECT_TRUE(owned->get());
    EXPECT_TRUE(find<QCheckBox>("menuSwitchBox")->isChecked());
}

TEST_F(MenuEntries, AFailingGetterOrSetterIsLoggedAndTheShownStateKept)
{
    testing::LogCapture log;
    Store store{.value = true};
    auto entry = switchEntry(store);
    advance(5);
    ASSERT_TRUE(entry->curOption().get());
    store.failSet = true;
    instance->spawn(entry->setOption(false));
    // The setter throws after 5, before the read-back, so the true that was read earlier must
    // remain.
    advance(10);
    EXPECT_EQ(log.count("Menu switch failed: option refused"), 1u);
    EXPECT_TRUE(entry->curOption().get());

    store.failGet = true;
    // A new entry starts at false and a failed first read leaves it there, although the store
    // holds true.
    auto unread = switchEntry(store);
    advance(5);
    EXPECT_EQ(log.count("Menu switch failed: option store unreachable"), 1u);
    EXPECT_FALSE(unread->curOption().get());
}

TEST_F(MenuEntries, ADividerIsOneItemOfTheConfiguredHeight)
{
    auto items = MenuEntryDivider().build(*instance, MenuConfig{.dividerHeight = 3});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->height(), 3);
}

} // namespace
} // namespace ui

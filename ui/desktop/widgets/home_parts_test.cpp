/*
 * Checks the home page's widgets through their accessors: segment corners, item colours, avatars,
 * the peer tile's menu, the title actions, rows and panels. Tests that need an app build a Parts,
 * and most of them put a widget on its window with `place`, then click it or change a model value
 * and compare what it reports. Model values go in through `global`, which the widgets reach by way
 * of the instance. Dialogs and menus are checked only after the scheduler or the Qt event queue
 * has run.
 */
#include "home_avatars.h"
#include "home_panels.h"
#include "peer_tile.h"
#include "title_actions.h"
#include "toolbar_capsule.h"

#include <app_harness.h>
#include <copyable_code.h>
#include <dialog_manager.h>
#include <fake_clipboard.h>
#include <ffi.h>
#include <icon_set.h>
#include <overlay_host.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace ui {
namespace {

// An instance with its global root, a theme, the root overlay and a fake clipboard.
struct Parts : testing::InstanceFixture
{
    // Registers everything before a test can build a widget, since the widgets look things up
    // through the instance. The window is already shown when this returns, so widgets added later
    // need their own show().
    explicit Parts(ThemeMode mode = ThemeMode::light)
    {
        init();
        MyTheme::applyToWindow(*instance, mode);
        global = FFI::create(*instance);
        instance->registry().put<FFI>("", global, true);
        // With the fake registered, copying writes to an object the test can read and leaves the
        // system clipboard alone.
        instance->registry().put<Clipboard>("", clipboard, true);
        installRootOverlay(*instance);
        instance->window()->resize(600, 400);
        instance->window()->show();
    }

    // Places `widget` on the window.
    template <class W>
    W* place(W* widget)
    {
        // The window becomes the owner, so tests never delete a placed widget. Changing the parent
        // also hides a widget, hence the show() below.
        widget->setParent(instance->window());
        widget->move(20, 20);
        // No layout is involved, so the size is set by hand: at least 320 wide and never below the
        // minimum height. A hint of 200x50 with a minimum height of 64 gives 320x64.
        widget->resize(widget->sizeHint().expandedTo(QSize(320, widget->minimumHeight())));
        widget->show();
        return widget;
    }

    std::shared_ptr<FFI> global;
    // Initialised before the constructor body runs, so the registry is given a real object.
    std::shared_ptr<testing::FakeClipboard> clipboard = std::make_shared<testing::FakeClipboard>();
};

TEST(HomeParts, SegmentRadius)
{
    struct Case
    {
        int index, count;
        SegmentRadius radius;
    };
    // Outer corners get 12 and corners that touch a neighbour get 4. A single row is 12 all round,
    // the first of three is {12, 12, 4, 4}, the last is its mirror and a middle row has 4
    // everywhere.
    for (const auto& c : std::vector<Case>{
             {0, 1, {12, 12, 12, 12}}, {1, 3, {4, 4, 4, 4}}, {0, 3, {12, 12, 4, 4}}, {2, 3, {4, 4, 12, 12}}}) {
        EXPECT_EQ(varnoSegmentRadius(c.index, c.count), c.radius) << c.index << " of " << c.count;
    }
    std::vector<SegmentRadius> built;
    // The radii are compared right after construction, which fixes that the list calls its builder
    // once per index, in ascending order, without having to be shown.
    VarnoSegmentedList list(3, [&built](int, SegmentRadius radius) {
        built.push_back(radius);
        return new QLabel("row");
    });
    EXPECT_EQ(built, (std::vector<SegmentRadius>{varnoSegmentRadius(0, 3), varnoSegmentRadius(1, 3),
                                                 varnoSegmentRadius(2, 3)}));
}

TEST(HomeParts, ItemColourByBrightness)
{
    auto light = ColorScheme::light(), dark = ColorScheme::dark();
    EXPECT_EQ(varnoItemColor(light), light.surfaceContainerLowest);
    EXPECT_EQ(varnoItemColor(dark), dark.surfaceContainerHigh);
    // A default QColor is invalid, which is how a scheme lacking this colour looks. The item
    // colour must then fall back to the surface and not paint with an invalid colour.
    dark.surfaceContainerHigh = QColor();
    EXPECT_EQ(varnoItemColor(dark), dark.surface) << "a scheme without the colour";
}

TEST(HomeParts, AccountAvatar)
{
    Parts p;
    EXPECT_EQ(VarnoAccountAvatar(*p.instance, "", 24).initial(), "") << "the person icon";
    // The initial is set by the constructor alone, so these avatars can be temporaries that are
    // never shown. It is upper-cased: "bob" gives "B".
    EXPECT_EQ(VarnoAccountAvatar(*p.instance, "bob", 24).initial(), "B");
    // "Ä" takes two bytes in UTF-8, so this fails if the initial is cut by bytes and not by
    // characters.
    EXPECT_EQ(VarnoAccountAvatar(*p.instance, "Ärger", 32).initial(), "Ä");
}

TEST(HomeParts, PlatformAvatar)
{
    struct Case
    {
        QString platform;
        bool online;
        ThemeMode mode;
        QString asset;
        std::optional<QRgb> dot; // none: the scheme's outline
    };
    // The cases cross platform with state and theme. Online dots have a fixed colour per theme,
    // offline dots use the scheme's outline, and a platform without a picture, such as "iOS",
    // reports no asset.
    for (const auto& c : std::vector<Case>{
             {"Mac OS", false, ThemeMode::light, "assets/mac.svg", std::nullopt},
             {"Windows", true, ThemeMode::dark, "assets/win.svg", 0xFF5CC48C},
             {"Linux", true, ThemeMode::light, "assets/linux.svg", 0xFF1E7F4F},
             {"Android", false, ThemeMode::dark, "assets/android.svg", std::nullopt},
             {"", true, ThemeMode::light, "", 0xFF1E7F4F},
             {"iOS", false, ThemeMode::light, "", std::nullopt},
         }) {
        // The theme is set in the constructor, so each case needs its own Parts. The avatar is
        // declared after it and is therefore destroyed first.
        Parts p(c.mode);
        VarnoPlatformAvatar avatar(*p.instance, c.platform, c.online, Qt::white);
        EXPECT_EQ(avatar.pictureAsset(), c.asset) << c.platform.toStdString();
        // The outline is read from the scheme of this case's instance, because it differs between
        // the themes.
        const QColor want = c.dot ? QColor::fromRgba(*c.dot) : homeScheme(*p.instance).outline;
        EXPECT_EQ(avatar.dotColor(), want) << c.platform.toStdString();
        EXPECT_EQ(avatar.size(), QSize(40, 40));
    }
}

// Walks one tile through opening, closing and choosing from its menu. The fields left out of the
// spec, `online` and `radius`, keep their defaults.
TEST(HomeParts, PeerTileMenuFollowsTaps)
{
    Parts p;
    int connects = 0;
    auto* tile = p.place(new VarnoPeerTile(*p.instance, {.title = "Demo peer",
                                                         .subtitle = "987 654 321",
                                                         .platform = "Linux",
                                                         .primaryLabel = "Connect",
                                                         .secondaryLabel = "Rename",
                                                         .primaryAction = [&connects] { ++connects; },
                                                         .secondaryAction = {}}));
    // Kept from before the first tap, to show that the tint comes with the open menu and goes
    // again when it closes.
    const QColor plain = tile->background();
    EXPECT_EQ(tile->menu()->minimumWidth(), VarnoPeerTile::kMenuMinWidth);
    tile->storeTapPosition({30, 10});
    tile->tap();
    QApplication::processEvents();
    ASSERT_TRUE(tile->menuOpen());
    EXPECT_FALSE(tile->tapPosition()) << "the position is used once";
    // `place` put the tile at (20, 20), so the tap at (30, 10) means the menu opens at (50, 30) of
    // the window, expressed in global coordinates.
    EXPECT_EQ(tile->menu()->pos(), tile->mapToGlobal(QPoint(30, 10)));
    EXPECT_NE(tile->background(), plain) << "tinted while open";
    // The closing tap stores a position as well. It must be used up too, or the next opening could
    // take a stale one.
    tile->storeTapPosition({60, 12});
    tile->tap();
    QApplication::processEvents();
    EXPECT_FALSE(tile->menuOpen()) << "a tap while open closes it";
    EXPECT_FALSE(tile->tapPosition());
    EXPECT_EQ(tile->background(), plain);
    // Stops here on a wrong count, because the lines below index the list.
    ASSERT_EQ(tile->menu()->actions().size(), 2);
    EXPECT_EQ(tile->menu()->actions()[0]->text(), "Connect");
    EXPECT_EQ(tile->menu()->actions()[1]->text(), "Rename");
    // Triggering the action runs its handler without the menu being open, so this checks the
    // wiring apart from the tap logic.
    tile->menu()->actions()[0]->trigger();
    EXPECT_EQ(connects, 1);
}

TEST(HomeParts, TitleActions)
{
    Parts p;
    p.global->serverModel.serverId.set("123 456 789");
    int settings = 0;
    auto* actions = p.place(new VarnoTitleActions(*p.instance, false, [&settings] { ++settings; }));
    EXPECT_EQ(actions->idCode()->text(), "123 456 789");
    EXPECT_EQ(actions->accountButton()->toolTip(), "Account") << "no name";
    EXPECT_EQ(actions->settingsButton()->toolTip(), "Settings");
    EXPECT_EQ(actions->accountButton()->size(), QSize(40, 36));
    // Set after the widget was built, so the tooltip and avatar can only be right if the button
    // follows the user model.
    p.global->userModel.userName.set("bob");
    EXPECT_EQ(actions->accountButton()->toolTip(), "bob");
    // The cast is unchecked: it holds only while the account button's icon is a
    // VarnoAccountAvatar.
    EXPECT_EQ(static_cast<VarnoAccountAvatar*>(actions->accountButton()->icon())->initial(), "B");
    actions->settingsButton()->click();
    EXPECT_EQ(settings, 1);
    p.global->serverModel.serverId.set("111 222 333");
    EXPECT_EQ(actions->idCode()->text(), "111 222 333") << "follows the server model";
}

TEST(HomeParts, CopyIdKeepsTheBlanksAndSaysCopied)
{
    Parts p;
    p.global->serverModel.serverId.set("123 456 789");
    auto* actions = p.place(new VarnoTitleActions(*p.instance, true, [] {}));
    // The blanks in the id are part of what is copied; the clipboard must hold the text exactly as
    // shown.
    actions->idCode()->copy();
    EXPECT_EQ(p.clipboard->text(), "123 456 789");
    // The toast is looked up by object name among the window's descendants.
    const auto toasts = p.instance->window()->findChildren<QLabel*>("toast");
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.front()->text(), "Copied");
}

TEST(HomeParts, AccountActionSignsInOrOut)
{
    Parts p;
    // No user name is set yet, so the action takes the sign-in path.
    varnoAccountAction(*p.instance);
    p.scheduler->runUntilIdle();
    EXPECT_EQ(p.global->dialogManager().tags().size(), 1u) << "signed out: the login dialog";
    p.global->userModel.userName.set("bob");
    auto* actions = p.place(new VarnoTitleActions(*p.instance, true, [] {}));
    // Goes through the button this time, which ties the click to the same choice. The login dialog
    // is still open, so the logout confirmation brings the count from 1 to 2.
    actions->accountButton()->click();
    p.scheduler->runUntilIdle();
    EXPECT_EQ(p.global->dialogManager().tags().size(), 2u) << "signed in: the logout confirmation over it";
}

TEST(HomeParts, RowsAndPanels)
{
    Parts p;
    int taps = 0, removes = 0;
    auto* status = p.place(new VarnoStatusRow(*p.instance, icons::kInfo, "Ready", [&taps] { ++taps; }));
    EXPECT_GE(status->minimumHeight(), 64);
    // The point is in the row's own coordinates, and the click is sent to the row itself.
    QTest::mouseClick(status, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    auto* account = p.place(new VarnoAccountRow(*p.instance, "anna", kAllRound12, "Remove", [&removes] { ++removes; }));
    EXPECT_GE(account->minimumHeight(), 56);
    EXPECT_EQ(account->closeButton()->toolTip(), "Remove");
    account->closeButton()->click();
    EXPECT_EQ(removes, 1);
    auto* panel = p.place(new VarnoPanel(*p.instance, "Trusted users", QString("Two users"), nullptr, new QLabel("x")));
    // fullText is the text before eliding, so the check doesn't depend on how wide the panel is.
    EXPECT_EQ(panel->findChild<ElidedLabel*>("panelTitle")->fullText(), "Trusted users");
    EXPECT_EQ(panel->findChild<ElidedLabel*>("panelSubtitle")->fullText(), "Two users");
    auto* bare = p.place(new VarnoPanel(*p.instance, "Devices", std::nullopt, nullptr, nullptr));
    // Without a subtitle the label isn't created at all, as opposed to being left blank. The null
    // content is accepted as well.
    EXPECT_EQ(bare->findChild<ElidedLabel*>("panelSubtitle"), nullptr);
}

} // namespace
} // namespace ui

// Pictures of the home page's parts in both themes, into <build>/screenshots/home_parts_*.png.

#include "home_avatars.h"
#include "home_panels.h"
#include "peer_tile.h"
#include "title_actions.h"
#include "wayland_card.h"

#include <app_harness.h>
#include <ffi.h>
#include <icon_set.h>
#include <overlay_host.h>
#include <screenshot.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {
namespace {

// Holds one app instance with its theme, FFI root, root overlay and a column layout on the window.
// The tests build a new one in each pass over kModes, so model values set for one picture stay out
// of the next.
struct Shot : testing::InstanceFixture
{
    explicit Shot(ThemeMode mode)
    {
        init();
        // The theme is applied before a test builds its widgets, so colours that are read while
        // building, such as the avatar ring below, already belong to `mode`.
        MyTheme::applyToWindow(*instance, mode);
        global = FFI::create(*instance);
        // The widgets are given only the instance, so the global has to be registered there before
        // they are built. The member keeps it at hand for tests that set model values.
        instance->registry().put<FFI>("", global, true);
        installRootOverlay(*instance);
        // A layout constructed on the window becomes that window's layout. Widgets added to it are
        // reparented into the window, which then owns them, so the tests delete nothing.
        layout = new QVBoxLayout(instance->window());
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(12);
    }

    // Sizes and shows the window, lets waiting work finish and then takes the picture. The tests
    // only check that the returned value is not empty; they compare no pixels.
    std::string take(const std::string& name, QSize size)
    {
        instance->window()->resize(size);
        instance->window()->show();
        // Scheduled tasks run first because they may change widgets and so post Qt events; the
        // next line delivers those before the picture is taken.
        scheduler->runUntilIdle();
        QApplication::processEvents();
        return testing::screenshot(*instance->window(), name);
    }

    std::shared_ptr<FFI> global;
    // Owned by the window and set only in the constructor body, after the instance exists.
    QVBoxLayout* layout;
};

// The text is the end of the picture's file name, so the two themes don't overwrite each other:
// "home_parts_panels_light" and "home_parts_panels_dark".
const std::vector<std::pair<ThemeMode, std::string>> kModes = {{ThemeMode::light, "light"}, {ThemeMode::dark, "dark"}};

TEST(HomePartsScreenshots, PanelsAndRows)
{
    for (const auto& [mode, name] : kModes) {
        Shot s(mode);
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new VarnoStatusRow(*s.instance, icons::kInfo, "Ready"));
        const QStringList users = {"anna", "tomas", "demo"};
        // The builder captures by reference, so it may run only while this pass's locals are
        // alive. The list calls it while being constructed.
        column->addWidget(new VarnoSegmentedList(int(users.size()), [&](int i, SegmentRadius radius) -> QWidget* {
            return new VarnoAccountRow(*s.instance, users[i], radius, "Remove", [] {});
        }));
        auto* action = new VarnoPanelAction(*s.instance, icons::kAdd, "Add", [] {});
        s.layout->addWidget(
            new VarnoPanel(*s.instance, "Trusted users", QString("Three users may connect"), action, rows));
        // The counterpart of the panel above: no subtitle and no action, only a title and content.
        s.layout->addWidget(new VarnoPanel(*s.instance, "Devices", std::nullopt, nullptr, new QLabel("No devices")));
        EXPECT_FALSE(s.take("home_parts_panels_" + name, {420, 480}).empty());
    }
}

TEST(HomePartsScreenshots, Avatars)
{
    for (const auto& [mode, name] : kModes) {
        Shot s(mode);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setSpacing(12);
        const QColor ring = homeScheme(*s.instance).surfaceContainerLow;
        for (const auto& [platform, online] : std::vector<std::pair<QString, bool>>{
                 {"Windows", true}, {"Mac OS", false}, {"Linux", true}, {"Android", false}, {"", true}}) {
            line->addWidget(new VarnoPlatformAvatar(*s.instance, platform, online, ring));
        }
        line->addWidget(new VarnoAccountAvatar(*s.instance, "bob", 32));
        line->addWidget(new VarnoAccountAvatar(*s.instance, "anna", 24));
        line->addWidget(new VarnoAccountAvatar(*s.instance, "", 32));
        // The stretch takes the spare width, so the avatars stay together at the left.
        line->addStretch(1);
        s.layout->addWidget(row);
        EXPECT_FALSE(s.take("home_parts_avatars_" + name, {520, 100}).empty());
    }
}

TEST(HomePartsScreenshots, ThreeTilesWithAMenuOpen)
{
    for (const auto& [mode, name] : kModes) {
        Shot s(mode);
        struct Row
        {
            QString title, subtitle, platform;
            bool online;
        };
        const std::vector<Row> peers = {{"Demo peer", "987 654 321", "Linux", true},
                                        {"Anna's MacBook", "456 123 789", "Mac OS", false},
                                        {"741 852 963", "", "Windows", true}};
        // Pointers for later access only; the widgets belong to the window. The list's builder
        // fills them in index order, so tiles[1] is the "Anna's MacBook" tile.
        std::vector<VarnoPeerTile*> tiles;
        s.layout->addWidget(new VarnoSegmentedList(3, [&](int i, SegmentRadius radius) -> QWidget* {
            tiles.push_back(new VarnoPeerTile(*s.instance, {.title = peers[i].title,
                                                            .subtitle = peers[i].subtitle,
                                                            .platform = peers[i].platform,
                                                            .online = peers[i].online,
                                                            .radius = radius,
                                                            .primaryLabel = "Connect",
                                                            .secondaryLabel = "Rename",
                                                            .primaryAction = {},
                                                            .secondaryAction = {}}));
            return tiles.back();
        }));
        s.layout->addStretch(1);
        // `take` doesn't fit here: the menu must open on a window that is already shown and laid
        // out, and its picture must be added before the screenshot.
        s.instance->window()->resize(460, 330);
        s.instance->window()->show();
        QApplication::processEvents();
        // The position is in the tile's own coordinates and must be stored before `tap`, which
        // uses it to place the menu.
        tiles[1]->storeTapPosition({120, 40});
        tiles[1]->tap();
        QApplication::processEvents();
        // A failed ASSERT leaves the whole test, so the other theme is skipped too.
        ASSERT_TRUE(tiles[1]->menuOpen());
        // The menu is a window of its own: its picture joins the window's where it opened.
        auto* menuShot = new QLabel(s.instance->window());
        menuShot->setPixmap(tiles[1]->menu()->grab());
        // The menu's position is in global coordinates, while the label is a child of the window.
        // For a tile at (24, 100) in the window, the tap at (120, 40) puts the label at (144,
        // 140).
        menuShot->move(s.instance->window()->mapFromGlobal(tiles[1]->menu()->pos()));
        // The label is in no layout, so it has to take its size from the pixmap itself; as a child
        // added to a visible window it also needs its own show().
        menuShot->adjustSize();
        menuShot->show();
        EXPECT_FALSE(testing::screenshot(*s.instance->window(), "home_parts_tiles_" + name).empty());
        // A second tap closes the menu before the instance goes away at the end of the pass.
        tiles[1]->tap();
    }
}

TEST(HomePartsScreenshots, TitleActionsAndWaylandCard)
{
    for (const auto& [mode, name] : kModes) {
        Shot s(mode);
        s.global->serverModel.serverId.set("123 456 789");
        auto* bars = new QWidget;
        auto* line = new QHBoxLayout(bars);
        line->addWidget(new VarnoTitleActions(*s.instance, true, [] {}));
        line->addSpacing(24);
        // The first bar already exists at this point, but its account button follows the user
        // model, so both bars show "bob".
        s.global->userModel.userName.set("bob");
        line->addWidget(new VarnoTitleActions(*s.instance, false, [] {}));
        line->addStretch(1);
        s.layout->addWidget(bars);
        // The answer is set before the card is built, so it is ready if the card asks for the
        // token while being constructed.
        s.core.answer("mainHandleWaylandScreencastRestoreToken", "restore-token-1");
        s.layout->addWidget(new WaylandCard(*s.instance));
        s.layout->addStretch(1);
        EXPECT_FALSE(s.take("home_parts_title_actions_" + name, {620, 260}).empty());
    }
}

} // namespace
} // namespace ui

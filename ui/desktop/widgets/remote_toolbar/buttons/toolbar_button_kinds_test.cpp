/*
 * Drives the toolbar's buttons and their menus with synthetic mouse events and checks colours,
 * rebuilding, handlers and the pointer position kept by the session's input model. Hovering an
 * entry stores the position; choosing an enabled entry that closes the menu sends it again before
 * the handler runs, while disabled entries and those that keep the menu open send nothing. The
 * menu tests share one sequence: openMenu with the entries, hover over one, then choose it. The
 * hover has to come first, because the position it stores is the one expected to be resent.
 */
#include "icon_menu_button.h"
#include "toolbar_theme.h"

#include <window_fixture.h>

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidgetAction>

#include <fstream>

namespace ui {
namespace {

// A session's toolbar in a shown window, its menus filled from the entries a test gives.
class ToolbarMenuFixture : public testing::WindowFixture
{
protected:
    // Opens the menu by a real click on a new button, so the entries take the same path as in the
    // toolbar. The window owns the button, which keeps the returned menu alive after this function
    // ends.
    QMenu* openMenu(ToolbarMenuChildren children)
    {
        m_children = std::move(children);
        auto* button = new IconSubmenuButton(
            *instance, ffi,
            [this](std::function<void()>) {
                ToolbarMenuChildren copy;
                // The swap hands the entries over once and leaves the member empty, so a second
                // opening of the same button would show an empty menu.
                std::swap(copy, m_children);
                return copy;
            },
            {.tooltip = "Display"}, window());
        button->move(40, 20);
        // A child added to a window that is already shown stays hidden until it is shown itself,
        // and the click needs it visible.
        button->show();
        clickCentre(button);
        return &button->menu();
    }
    // Looks only at the menu's own entries, not into submenus, and takes the first whose text
    // matches exactly.
    QAction* action(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text) {
                return a;
            }
        }
        // ADD_FAILURE records the failure and goes on; FAIL would return without a value, which
        // does not compile in a function that returns a pointer.
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }
    QPoint centreOf(QMenu* menu, QAction* entry) { return menu->actionGeometry(entry).center(); }
    // Moves the pointer over the entry, as a person does before choosing it.
    QPoint hover(QMenu* menu, QAction* entry)
    {
        QTest::mouseMove(menu, centreOf(menu, entry));
        settle();
        // Returns the global position, so a test can compare it through inWindow with what the
        // input model stored.
        return menu->mapToGlobal(centreOf(menu, entry));
    }
    void choose(QMenu* menu, QAction* entry)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, centreOf(menu, entry));
        settle();
    }
    // The menu's close resent the pointer's last position: refreshMousePos counts it as a move.
    bool resent() const { return ffi.inputModel.pointerMovedSinceEnter; }
    // Where the session's input keeps the pointer: in the window's coordinates.
    QPointF inWindow(QPoint global) { return QPointF(window()->mapFromGlobal(global)); }

    // Declared before the reference below, which is bound to it: members are initialised in order
    // of declaration.
    std::shared_ptr<FFI> ffiRoot = FFI::create(*instance);
    FFI& ffi = *ffiRoot;
    ToolbarMenuChildren m_children;
};

// Builds the entry list from unique pointers of differing entry types. They are pushed one by one,
// in argument order, because a braced list would have to copy its elements.
template <class... Children>
ToolbarMenuChildren children(std::unique_ptr<Children>... list)
{
    ToolbarMenuChildren out;
    (out.push_back(std::move(list)), ...);
    return out;
}

class ToolbarButtonKinds : public ToolbarMenuFixture
{};

TEST_F(ToolbarButtonKinds, APlainButtonGivenAnIconAndAnSvgShowsTheIcon)
{
    QTemporaryDir dir;
    const QString svg = dir.filePath("dot.svg");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a button loads it. The square is black, so white in the picture can only come from
    // recolouring.
    std::ofstream(svg.toStdString()) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32">)"
                                     << R"(<rect width="32" height="32" fill="#000"/></svg>)";
    QPixmap red(32, 32);
    red.fill(Qt::red);
    IconMenuButton both(*instance, {.icon = {.svg = svg, .icon = QIcon(red)}, .color = Qt::darkGray}, window());
    IconMenuButton svgOnly(*instance, {.icon = {.svg = svg}, .color = Qt::darkGray}, window());
    // The margins count on both sides, which gives 36 x 44.
    EXPECT_EQ(both.size(), QSize(32 + 2 * 2, 32 + 2 * 6));
    const QPoint centre = both.rect().center();
    EXPECT_EQ(both.grab().toImage().pixelColor(centre), QColor(Qt::red));
    EXPECT_EQ(svgOnly.grab().toImage().pixelColor(centre), QColor(Qt::white)) << "the SVG is drawn white";
}

TEST_F(ToolbarButtonKinds, ButtonsTakeTheirHoverColourAndSubmenuButtonsAreBlue)
{
    int presses = 0;
    IconMenuButton plain(*instance,
                         {.color = QColor::fromRgba(ToolbarTheme::kInactiveColor),
                          .hoverColor = QColor::fromRgba(ToolbarTheme::kHoverInactiveColor),
                          .onPressed = [&] { ++presses; }},
                         window());
    plain.show();
    // Inside the background, clear of its corners (these buttons have no icon).
    const QPoint edge(plain.width() / 2, 8);
    // The sampled point is (18, 8): half of the 36 px width, and 2 px below the 6 px upper margin.
    EXPECT_EQ(plain.grab().toImage().pixelColor(edge), QColor::fromRgba(ToolbarTheme::kInactiveColor));
    const QPointF at = edge;
    QEnterEvent enter(at, at, plain.mapToGlobal(at));
    // The enter event is delivered directly and handled before sendEvent returns, so the next
    // picture shows the hover colour wherever the real pointer is.
    QCoreApplication::sendEvent(&plain, &enter);
    EXPECT_EQ(plain.grab().toImage().pixelColor(edge), QColor::fromRgba(ToolbarTheme::kHoverInactiveColor));
    clickCentre(&plain);
    EXPECT_EQ(presses, 1);

    IconSubmenuButton submenu(
        *instance, ffi, [](auto) { return ToolbarMenuChildren{}; }, {}, window());
    // The same sample point holds, since this button has the same width and margins; it is drawn
    // blue without being hovered.
    EXPECT_EQ(submenu.grab().toImage().pixelColor(edge), ToolbarTheme::blue());
}

TEST_F(ToolbarButtonKinds, SubmenuEntriesAreRebuiltOnEachOpeningAndOnTheOwnersAsk)
{
    int builds = 0;
    std::function<void()> rebuild;
    IconSubmenuButton button(
        *instance, ffi,
        [&](std::function<void()> ask) {
            // Keeps the ask of the latest build, so the test can call it later as an owner would.
            rebuild = ask;
            ++builds;
            return children(std::make_unique<ToolbarMenuItemButton>("Refresh " + QString::number(builds), [] {}));
        },
        {.tooltip = "Display"}, window());
    button.show();
    // Constructing and showing the button must not fetch entries; only opening the menu does.
    EXPECT_EQ(builds, 0);
    clickCentre(&button);
    ASSERT_TRUE(button.menu().isVisible()) << "popup(), never a nested exec()";
    EXPECT_EQ(builds, 1);
    // The menu must be closed first, so that the next click opens it anew and triggers another
    // build.
    button.menu().hide();
    clickCentre(&button);
    EXPECT_EQ(builds, 2);
    EXPECT_NE(action(&button.menu(), "Refresh 2"), nullptr);
    // Asks while the menu is open. The count stays at 2 until settle() lets the posted task run.
    rebuild();
    EXPECT_EQ(builds, 2) << "the ask waits for the handler that made it to end";
    settle();
    EXPECT_EQ(builds, 3);
    // A size of 1 shows that the rebuild replaced the old entry instead of adding to it.
    ASSERT_EQ(button.menu().actions().size(), 1);
    EXPECT_NE(action(&button.menu(), "Refresh 3"), nullptr);
}

TEST_F(ToolbarButtonKinds, HoveringStoresThePointerAndAPlainEntryResendsExactlyIt)
{
    int refreshed = 0;
    QMenu* menu = openMenu(children(std::make_unique<ToolbarMenuItemButton>("Refresh", [&] { ++refreshed; }),
                                    std::make_unique<ToolbarMenuItemButton>("Restart remote device", [] {})));
    // Two entries are hovered in turn, so the second check can pass only if the stored position
    // follows the pointer.
    const QPoint overRestart = hover(menu, action(menu, "Restart remote device"));
    EXPECT_EQ(ffi.inputModel.lastPointerPosition, inWindow(overRestart));
    const QPoint overRefresh = hover(menu, action(menu, "Refresh"));
    EXPECT_EQ(ffi.inputModel.lastPointerPosition, inWindow(overRefresh)) << "hovering alone updates the position";
    EXPECT_FALSE(resent());
    choose(menu, action(menu, "Refresh"));
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(resent());
    EXPECT_EQ(ffi.inputModel.lastPointerPosition, inWindow(overRefresh));
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(ToolbarButtonKinds, NestedSubmenusTrackThePointerToo)
{
    QMenu* menu = openMenu(children(std::make_unique<SubmenuButton>(
        "Resolution", children(std::make_unique<ToolbarMenuItemButton>("1920x1080", [] {})))));
    QMenu* submenu = action(menu, "Resolution")->menu();
    ASSERT_NE(submenu, nullptr);
    // Opened by hand at the parent menu's right edge, so the test does not depend on the delay
    // before hovering opens a submenu.
    submenu->popup(menu->mapToGlobal(QPoint(menu->width(), 0)));
    settle();
    const QPoint over = hover(submenu, action(submenu, "1920x1080"));
    EXPECT_EQ(ffi.inputModel.lastPointerPosition, inWindow(over));
}

TEST_F(ToolbarButtonKinds, ACheckEntryWithoutAHandlerIsDisabledAndSendsNothing)
{
    std::vector<bool> changes;
    QMenu* menu = openMenu(children(std::make_unique<CkbMenuButton>(true, nullptr, "Show quality monitor"),
                                    std::make_unique<CkbMenuButton>(
                                        true, [&](bool on) { changes.push_back(on); }, "Lock after session end")));
    QAction* inert = action(menu, "Show quality monitor");
    EXPECT_FALSE(inert->isEnabled());
    // Being disabled must not hide the state: the entry still shows its check mark.
    EXPECT_TRUE(inert->isChecked());
    hover(menu, inert);
    choose(menu, inert);
    EXPECT_FALSE(resent());
    // The click on the disabled entry must leave the menu open, because the second half of the
    // test goes on in it.
    ASSERT_TRUE(menu->isVisible());

    const QPoint over = hover(menu, action(menu, "Lock after session end"));
    choose(menu, action(menu, "Lock after session end"));
    // The entry starts checked, so a single click reports false, and the inert entry has added
    // nothing.
    EXPECT_EQ(changes, std::vector<bool>{false});
    EXPECT_TRUE(resent()) << "the pointer is resent before the handler";
    EXPECT_EQ(ffi.inputModel.lastPointerPosition, inWindow(over));
}

TEST_F(ToolbarButtonKinds, ARadioEntryThatKeepsTheMenuOpenSendsNoPosition)
{
    std::vector<std::string> chosen;
    auto onChanged = [&](const std::string& v) { chosen.push_back(v); };
    QMenu* menu = openMenu(
        children(std::make_unique<RdoMenuButton<std::string>>("best", "balanced", onChanged, "Good image quality"),
                 std::make_unique<RdoMenuButton<std::string>>("balanced", "balanced", onChanged, "Balanced", false),
                 std::make_unique<RdoMenuButton<std::string>>("low", "balanced", nullptr, "Optimize reaction time")));
    QAction* best = action(menu, "Good image quality");
    QAction* balanced = action(menu, "Balanced");
    EXPECT_TRUE(balanced->isChecked());
    // Checked first, because two null groups would also compare equal.
    EXPECT_NE(best->actionGroup(), nullptr);
    EXPECT_EQ(best->actionGroup(), balanced->actionGroup());
    EXPECT_FALSE(action(menu, "Optimize reaction time")->isEnabled());

    // This entry is a widget action, so the click goes to the radio button inside it and not to
    // the menu.
    auto* row = qobject_cast<QWidgetAction*>(balanced)->defaultWidget()->findChild<QRadioButton*>();
    ASSERT_NE(row, nullptr);
    hover(menu, balanced);
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
    // Choosing the value that is already current still calls the handler.
    EXPECT_EQ(chosen, std::vector<std::string>{"balanced"});
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(resent());

    const QPoint over = hover(menu, best);
    choose(menu, best);
    // The other entry in the same menu does close it, so it also resends the pointer.
    EXPECT_EQ(chosen, (std::vector<std::string>{"balanced", "best"}));
    EXPECT_TRUE(resent());
    EXPECT_EQ(ffi.inputModel.lastPointerPosition, inWindow(over));
    EXPECT_FALSE(menu->isVisible());
}

class ToolbarMenuItemButtonTest : public ToolbarMenuFixture
{};

TEST_F(ToolbarMenuItemButtonTest, WithoutOnPressedItIsDisabledAndSendsNoPointer)
{
    QMenu* menu = openMenu(children(std::make_unique<ToolbarMenuItemButton>("Plug out all", nullptr)));
    QAction* entry = action(menu, "Plug out all");
    EXPECT_FALSE(entry->isEnabled());
    hover(menu, entry);
    choose(menu, entry);
    // Triggers the action without the mouse, so the check also covers a route that does not pass
    // through the menu's own click handling.
    entry->trigger();
    settle();
    EXPECT_FALSE(resent());
}

TEST_F(ToolbarMenuItemButtonTest, APressResendsThePointerThenRunsOnPressed)
{
    std::vector<bool> sentBeforeAction;
    QMenu* menu = openMenu(children(
        std::make_unique<ToolbarMenuItemButton>("Insert Lock", [&] { sentBeforeAction.push_back(resent()); })));
    const QPoint over = hover(menu, action(menu, "Insert Lock"));
    choose(menu, action(menu, "Insert Lock"));
    EXPECT_EQ(sentBeforeAction, std::vector<bool>{true});
    EXPECT_TRUE(resent());
    EXPECT_EQ(ffi.inputModel.lastPointerPosition, inWindow(over));
}

} // namespace
} // namespace ui

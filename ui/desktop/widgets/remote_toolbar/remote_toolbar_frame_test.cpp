// The toolbar's frame over a session: when it shows, its items under their conditions, the
// collapse bar's side, corners and icons per edge, full screen, and the restore from the cache.

#include <remote_toolbar_host.h>

#include <control.h>
#include <icon_set.h>
#include <shared_states.h>
#include <state_global.h>
#include <toolbar_item.h>

#include <QAbstractButton>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {
namespace {

namespace core = standin_core;
using E = ToolbarEdge;

// The toolbar, its state and the fake core come from the host base, and no toolbar exists until a
// test calls make(). Options, toggles and peer values that should be found while loading therefore
// have to be set before that call.
class RemoteToolbarFrame : public ::testing::Test, public testing::RemoteToolbarHost
{
protected:
    // Names come back in child order, which lets callers compare the order of the items as well as
    // their presence. Only direct children count, and items() must not be null.
    std::vector<std::string> itemNames()
    {
        std::vector<std::string> out;
        for (auto* item : toolbar->items()->findChildren<ToolbarItem*>(Qt::FindDirectChildrenOnly)) {
            out.push_back(item->objectName().toStdString());
        }
        return out;
    }
    // Lays the displays side by side from x = 0, so a count of 3 gives x = 0, 1920 and 3840. It
    // replaces the whole list and then settles, which lets a toolbar already on screen follow the
    // change before the caller looks at it.
    void setDisplays(int count)
    {
        std::vector<Display> displays(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            displays[std::size_t(i)].x = 1920 * i;
            displays[std::size_t(i)].width = 1920;
            displays[std::size_t(i)].height = 1080;
        }
        model().pi().displays.set(displays);
        settle();
    }
    // Sum of the three channel differences, from 0 for equal colours to 765 for black against
    // white; alpha is ignored.
    static int distance(QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
    // The colour of the window at a point of `widget`.
    QColor pixel(QWidget* widget, QPoint at)
    {
        // The whole window is grabbed rather than the widget alone, because a rounded corner shows
        // what lies beneath it, and that appears only when everything is painted together.
        return window()->grab().toImage().pixelColor(widget->mapTo(window(), at));
    }
};

TEST_F(RemoteToolbarFrame, NothingBeforeTheTogglesAndTheDockingAreLoaded)
{
    // Manual replies have to be switched on before make(), since the toolbar starts loading there;
    // each answer is then held until the test posts it.
    core::setReplyMode("wire_session_get_option", core::ReplyMode::Manual);
    core::setReplyMode("wire_session_get_toggle_option", core::ReplyMode::Manual);
    make();
    EXPECT_EQ(toolbar->content(), nullptr);
    // The docking's two reads, one after the other; the toggles wait for them.
    for (int i = 0; i < 2; ++i) {
        // Exactly one held read in each pass means the second docking read goes out only once the
        // first is answered.
        auto held = core::heldPorts("wire_session_get_option");
        ASSERT_EQ(held.size(), 1u);
        EXPECT_TRUE(core::heldPorts("wire_session_get_toggle_option").empty());
        core::postValue(held.front(), core::CoreValue::null());
        settle();
    }
    EXPECT_TRUE(toolbar->docking().dockingReady.get());
    EXPECT_EQ(toolbar->content(), nullptr) << "the toggles are still out";
    auto toggles = core::heldPorts("wire_session_get_toggle_option");
    // Unlike the docking reads, the two toggles are requested together, so both ports are held at
    // once. Answering one must not be enough to show anything.
    ASSERT_EQ(toggles.size(), 2u);
    core::postValue(toggles[0], core::CoreValue::null());
    settle();
    EXPECT_EQ(toolbar->content(), nullptr);
    core::postValue(toggles[1], core::CoreValue::null());
    settle();
    ASSERT_NE(toolbar->content(), nullptr);
    EXPECT_NE(toolbar->toolbarFrame(), nullptr) << "expanded";
    EXPECT_TRUE(toolbar->content()->isVisible());
}

TEST_F(RemoteToolbarFrame, HideToolbarShowsNothingAndAFailedToggleReadShowsItExpanded)
{
    setToggle("hide-toolbar", true);
    setToggle("collapse_toolbar", true);
    make();
    // Content is also null while loading, so this check is what proves that the hide toggle, and
    // not an unfinished load, keeps the toolbar away.
    EXPECT_TRUE(state.initialized.get());
    EXPECT_EQ(toolbar->content(), nullptr);
    EXPECT_TRUE(toolbar->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the image keeps the pointer";
    // childAt() skips widgets that are transparent for the mouse, so the lookup falls through the
    // toolbar to the body although the toolbar fills it.
    EXPECT_EQ(window()->childAt(400, 10), body);
    state.switchHide(root->sessionId);
    settle();
    ASSERT_NE(toolbar->content(), nullptr);
    EXPECT_EQ(toolbar->toolbarFrame(), nullptr) << "collapsed as stored";
    // The toolbar takes the pointer where it draws, the image everywhere else.
    QWidget* handle = toolbar->collapseBar()->handle();
    EXPECT_EQ(window()->childAt(handle->mapTo(window(), handle->rect().center())), handle);
    // The toolbar covers this point too, being as large as the body; getting the body back shows
    // that it claims only the parts it draws.
    EXPECT_EQ(window()->childAt(400, 300), body);

    // The fixture's state has already loaded its toggles. A new one has to read them again, which
    // is what brings the failure into play.
    ToolbarState fresh(*instance);
    // Destroyed first on purpose: the assignment below builds the new toolbar before dropping the
    // old one, so two would otherwise exist at once over the same body.
    toolbar.reset();
    core.fail("sessionGetToggleOption", "no session");
    toolbar = std::make_unique<RemoteToolbar>(kPeer, root, fresh, hooks(), body);
    toolbar->show();
    settle();
    ASSERT_NE(toolbar->content(), nullptr);
    // Hide was switched off above but collapse is still stored as true, so an expanded toolbar
    // here comes from the failed read and not from the stored value.
    EXPECT_NE(toolbar->toolbarFrame(), nullptr);
    EXPECT_NE(toolbar->collapseBar(), nullptr);
    // `fresh` is local and the toolbar must not outlive its state, so the toolbar goes before the
    // test body ends.
    toolbar.reset();
}

TEST_F(RemoteToolbarFrame, ItemsInOrderUnderTheirConditions)
{
    const std::vector<std::string> all{"pinMenu",          "mainMonitorSwitchButton",
                                       "mobileActionMenu", "monitorMenu",
                                       "controlMenu",      "displayMenu",
                                       "keyboardMenu",     "chatMenu",
                                       "voiceCallMenu",    "recordMenu",
                                       "closeMenu"};
    // Filters `all` without reordering it, so each expected list also fixes the order of the items
    // that remain.
    const auto without = [&](std::vector<std::string> names) {
        std::vector<std::string> out;
        for (const auto& n : all) {
            if (std::find(names.begin(), names.end(), n) == names.end()) {
                out.push_back(n);
            }
        }
        return out;
    };
    // A peer that allows no display switch in this privacy mode.
    model().pi().platform = "Windows";
    model().pi().version = "1.2.0";
    PrivacyModeState::init(instance->registry(), kPeer);
    auto privacy = PrivacyModeState::find(instance->registry(), kPeer);
    // An empty `privacy` means no privacy mode. `mainSwitch` is the option's stored text, and the
    // fourth case shows that leaving it empty removes only the main switch button: with three
    // displays the monitor menu stays.
    struct Case
    {
        helpers::ConnType type;
        int displays;
        const char* mainSwitch;
        const char* privacy;
        std::vector<std::string> want;
    } cases[] = {
        {helpers::ConnType::RemoteDesktop, 2, "Y", "", all},
        {helpers::ConnType::ViewCamera, 2, "Y", "", without({"keyboardMenu"})},
        {helpers::ConnType::RemoteDesktop, 1, "Y", "", without({"mainMonitorSwitchButton", "monitorMenu"})},
        {helpers::ConnType::RemoteDesktop, 3, "", "", without({"mainMonitorSwitchButton"})},
        // A privacy mode that does not allow switching displays takes both monitor items.
        {helpers::ConnType::RemoteDesktop, 2, "Y", "privacy_mode_impl_mag",
         without({"mainMonitorSwitchButton", "monitorMenu"})},
    };
    for (const auto& c : cases) {
        // The case's values go in before make(), so the names are checked on a toolbar built under
        // them; changes to a toolbar already shown are checked after the loop.
        root->connType = c.type;
        setLocal("allow-monitor-switch-main-toolbar", c.mainSwitch);
        privacy->set(c.privacy);
        setDisplays(c.displays);
        make();
        ASSERT_NE(toolbar->items(), nullptr);
        EXPECT_EQ(itemNames(), c.want) << int(c.type) << " " << c.displays << " " << c.privacy;
    }

    // Items 2 and 4 follow the privacy text and the display count while shown.
    privacy->set("");
    settle();
    // The last case left two displays and the switch at "Y", so clearing the privacy text alone
    // must bring both monitor items back.
    EXPECT_EQ(itemNames(), all);
    setDisplays(1);
    EXPECT_EQ(itemNames(), without({"mainMonitorSwitchButton", "monitorMenu"}));
}

TEST_F(RemoteToolbarFrame, CollapseBarSideCornersAndIconsPerEdge)
{
    setLocal(kMultiEdge, "Y");
    make();
    // The bar sits on the side facing the view, so `barFirst`, meaning above or to the left of the
    // frame, holds for the right and bottom edges. Corner points are in the bar's own coordinates:
    // docked at the top, {0, 19} is on its lower side towards the view and {0, 0} on its upper
    // side.
    struct Case
    {
        E edge;
        char32_t expanded;
        char32_t collapsed;
        bool barFirst;
        // A corner of the bar facing the view, and one facing the edge.
        QPoint round;
        QPoint square;
    } cases[] = {
        {E::top, icons::kExpandLess, icons::kExpandMore, false, {0, 19}, {0, 0}},
        {E::right, icons::kChevronRight, icons::kChevronLeft, true, {0, 0}, {19, 0}},
        {E::bottom, icons::kExpandMore, icons::kExpandLess, true, {0, 0}, {0, 19}},
        {E::left, icons::kChevronLeft, icons::kChevronRight, false, {19, 0}, {0, 0}},
    };
    // Sampled before the loop because a toolbar docked at the left lies against x = 0 around the
    // middle of that edge and could cover this point.
    const QColor image = pixel(body, {2, 300});
    for (const auto& c : cases) {
        const std::string name(toolbarEdgeName(c.edge));
        state.collapse.set(false);
        toolbar->docking().dockEdge.set(c.edge);
        settle();
        // Bar and frame are fetched after settle() in each pass, since a change of edge may
        // replace the widgets.
        DraggableShowHide* bar = toolbar->collapseBar();
        QWidget* frame = toolbar->toolbarFrame();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(frame, nullptr);
        // Both boxes are mapped into the toolbar's coordinates; their own positions are relative
        // to their parents and could not be compared.
        const QRect barBox(bar->mapTo(toolbar.get(), QPoint()), bar->size());
        const QRect frameBox(frame->mapTo(toolbar.get(), QPoint()), frame->size());
        if (isHorizontalEdge(c.edge)) {
            EXPECT_EQ(bar->height(), DraggableShowHide::kThickness) << name;
            // QRect::bottom() is the last row inside the box, so the strict comparison also holds
            // for boxes that touch: a bar on rows 0 to 19 is above a frame starting at row 20.
            EXPECT_EQ(c.barFirst, barBox.bottom() < frameBox.top()) << name << ": stacked";
            EXPECT_EQ(barBox.center().x(), frameBox.center().x()) << name;
        } else {
            EXPECT_EQ(bar->width(), DraggableShowHide::kThickness) << name;
            EXPECT_EQ(c.barFirst, barBox.right() < frameBox.left()) << name << ": side by side";
            EXPECT_EQ(barBox.center().y(), frameBox.center().y()) << name;
        }
        // The rounded corner may differ a little from the image because of smoothed edges: 10 in
        // each channel gives 30 and passes. The square corner must be clearly the bar's own
        // colour, hence the higher limit.
        EXPECT_LT(distance(pixel(bar, c.round), image), 40) << name << ": rounded towards the view";
        EXPECT_GT(distance(pixel(bar, c.square), image), 80) << name << ": square on the edge's side";

        EXPECT_EQ(bar->collapseButton()->property("codePoint").toUInt(), quint32(c.expanded)) << name;
        EXPECT_EQ(bar->collapseButton()->toolTip(), "Hide Toolbar");
        QTest::mouseClick(bar->collapseButton(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(state.collapse.get());
        EXPECT_TRUE(toggle("collapse_toolbar")) << "the button stores the toggle";
        // From here the bar is asked for again, because collapsing rebuilds the content and `bar`
        // and `frame` may no longer exist.
        ASSERT_NE(toolbar->collapseBar(), nullptr);
        EXPECT_EQ(toolbar->toolbarFrame(), nullptr);
        EXPECT_EQ(toolbar->collapseBar()->collapseButton()->property("codePoint").toUInt(), quint32(c.collapsed))
            << name;
        EXPECT_EQ(toolbar->collapseBar()->collapseButton()->toolTip(), "Show Toolbar");
        QTest::mouseClick(toolbar->collapseBar()->collapseButton(), Qt::LeftButton);
        settle();
        EXPECT_FALSE(toggle("collapse_toolbar"));
    }
    EXPECT_EQ(toolbar->docking().dockEdge.get(), E::left);
    const QRect content = toolbar->content()->geometry();
    EXPECT_EQ(content.left(), 0);
    // One pixel is allowed for integer rounding: a content 200 high in a body of 600 covers rows
    // 200 to 399, whose centre is 299, not 300.
    EXPECT_NEAR(content.center().y(), body->height() / 2, 1) << "at 0.5 along the left edge";
}

TEST_F(RemoteToolbarFrame, FullScreenThroughTheWindowStateWithItsTooltips)
{
    make();
    auto& global = stateGlobal(*instance);
    ASSERT_FALSE(global.fullscreen.get());
    EXPECT_EQ(toolbar->collapseBar()->fullscreenButton()->toolTip(), "Fullscreen");
    EXPECT_EQ(toolbar->collapseBar()->fullscreenButton()->property("codePoint").toUInt(), quint32(icons::kFullscreen));
    QTest::mouseClick(toolbar->collapseBar()->fullscreenButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(global.fullscreen.get());
    // The bar is fetched anew after each click, as entering or leaving full screen rebuilds it
    // together with its button.
    EXPECT_EQ(toolbar->collapseBar()->fullscreenButton()->toolTip(), "Exit Fullscreen");
    QTest::mouseClick(toolbar->collapseBar()->fullscreenButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(global.fullscreen.get());
}

TEST_F(RemoteToolbarFrame, ARebuiltToolbarRestoresFromTheCacheWithoutCoreReads)
{
    setLocal(kMultiEdge, "Y");
    setPeer("remote-menubar-edge", "bottom");
    setPeer("remote-menubar-frac", "0.25");
    make();
    ASSERT_NE(toolbar->content(), nullptr);
    ASSERT_EQ(toolbar->docking().dockEdge.get(), E::bottom);
    const QRect placed = toolbar->content()->geometry();
    EXPECT_EQ(placed.bottom(), body->height() - 1);
    // The fraction applies to the free width, not the whole width: with a body of 800 and a
    // content of 400, 0.25 gives x = 100.
    EXPECT_EQ(placed.x(), int(std::lround((body->width() - placed.width()) * 0.25)));
    const auto key = hoverKey;
    ASSERT_TRUE(key.has_value());

    toolbar.reset();
    EXPECT_FALSE(hoverKey.has_value()) << "unregistered with its key";
    // Cleared after the old toolbar is gone, so the counts below belong to the new one alone.
    core.clearCalls();
    make(false);
    // Content and edge are checked ahead of settle(), so they cannot depend on a reply that
    // arrives later. The state outlives the toolbar and still holds its loaded toggles.
    ASSERT_NE(toolbar->content(), nullptr) << "shown at once";
    EXPECT_EQ(toolbar->docking().dockEdge.get(), E::bottom);
    settle();
    EXPECT_EQ(toolbar->content()->geometry(), placed);
    EXPECT_EQ(core.callCount("sessionGetOption"), 0u);
    EXPECT_EQ(core.callCount("sessionGetToggleOption"), 0u);
    EXPECT_TRUE(hoverKey.has_value());

    // The page rebuilding around it checks the docking without a read either.
    toolbar->hostRebuilt();
    // The docking check runs after the frame, so it has to be given time before the count means
    // anything. The count still runs from the clearing above.
    settle();
    EXPECT_EQ(core.callCount("sessionGetOption"), 0u);
}

} // namespace
} // namespace ui

/*
 * Checks the session bar from the outside, by its size hints, named child widgets, button specs
 * and the callbacks it fires. Tests fill a SessionToolbarViewSpec through specOf, change the
 * fields under test, build a view from it and find its buttons by object name, so those names and
 * the gap sizes are part of what is pinned. The last three tests leave the bar and exercise its
 * parts alone: group corners, the radius and overlay of a pressed or hovered button, and what
 * accessibility reports. Expected shapes are read as target values, so no test has to wait for an
 * animation.
 */
#include "connected_toolbar_group.h"
#include "session_bar_geometry.h"
#include "session_bar_layout.h"
#include "session_toolbar_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace ui {
namespace {

// Every key comes back marked, so a test sees which texts went through translate.
std::string marked(const std::string& key)
{
    return "<" + key + ">";
}

// Leaves all callbacks except translate empty, so a test sets just those it counts. Display 0 is
// selected even when the count is 0.
SessionToolbarViewSpec specOf(int displays, Qt::Orientation axis = Qt::Horizontal, bool floating = true)
{
    SessionToolbarViewSpec spec;
    spec.axis = axis;
    spec.floating = floating;
    spec.displays = displays;
    spec.display = 0;
    spec.translate = marked;
    return spec;
}

// The content's children in layout order: object names, and "gap N" for spacings.
std::vector<std::string> contentOrder(SessionToolbarView& view)
{
    std::vector<std::string> out;
    QLayout* layout = view.content().layout();
    // A spacer's size matters along the bar's axis alone, so a vertical bar reads its height and a
    // horizontal one its width.
    const bool vertical = view.spec().axis == Qt::Vertical;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget()) {
            out.push_back(item->widget()->objectName().toStdString());
        } else if (item->spacerItem()) {
            const QSize size = item->spacerItem()->sizeHint();
            out.push_back("gap " + std::to_string(vertical ? size.height() : size.width()));
        }
    }
    return out;
}

// The type defaults to ToolbarButton because tests mostly look for buttons. The search goes
// through all descendants, so it reaches buttons nested inside a group or the scroll area.
template <class T = ToolbarButton>
T* find(QWidget& root, const char* name)
{
    auto* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(SessionBarGeometry, FloatingLengthsMatchTheLayoutFunctions)
{
    // Counts 0 and 1 give a bar without a display group, 2 to 4 one with it, so both branches of
    // the length functions are compared with the real layout.
    for (int displays = 0; displays <= 4; ++displays) {
        SCOPED_TRACE(displays);
        SessionToolbarView horizontal(specOf(displays, Qt::Horizontal));
        horizontal.adjustSize();
        EXPECT_EQ(horizontal.sizeHint().width(), sessionToolbarHorizontalLength(displays));
        EXPECT_EQ(horizontal.sizeHint().height(), session_bar::kButtonHeight + 2 * session_bar::kEndPadding);

        SessionToolbarView vertical(specOf(displays, Qt::Vertical));
        vertical.adjustSize();
        EXPECT_EQ(vertical.sizeHint().height(), sessionToolbarVerticalLength(displays));
        EXPECT_EQ(vertical.sizeHint().width(), session_bar::kVerticalBarWidth);
        // The panel's size is computed from the display count without building a view. It must
        // equal the vertical bar's own hint, or the two would disagree about how much room the bar
        // needs.
        EXPECT_EQ(QSizeF(vertical.sizeHint()), toolbarPanelSize(displays));
    }
}

TEST(SessionBarGeometry, DockedStripIs64HighAndTakesTheWidth)
{
    QWidget page;
    page.resize(1200, 700);
    auto* view = new SessionToolbarView(specOf(3, Qt::Horizontal, false), &page);
    // The strip starts at y = 700 - 64 = 636 and takes its height from the view's own hint, so a
    // hint other than 64 fails both height checks below.
    view->setGeometry(0, 700 - 64, 1200, view->sizeHint().height());
    page.show();
    // Layouts settle while events are processed; reading the inner strip's width before that could
    // give a stale value.
    QApplication::processEvents();
    EXPECT_EQ(view->height(), session_bar::kDockedHeight);
    EXPECT_EQ(view->sizeHint().height(), session_bar::kDockedHeight);
    EXPECT_EQ(view->findChild<QWidget*>("dockedStrip")->width(), 1200);
}

TEST(SessionBarGeometry, SixtyFourDisplaysScrollAlongTheAxis)
{
    QWidget page;
    page.resize(800, 600);
    auto* view = new SessionToolbarView(specOf(64, Qt::Horizontal), &page);
    // The view gets 800 pixels, less than 64 displays need, while sizeHint must still tell the
    // full unscrolled length.
    view->setGeometry(0, 0, 800, view->sizeHint().height());
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(view->sizeHint().width(), sessionToolbarHorizontalLength(64));
    // A maximum above 0 means the content is longer than the viewport. Had the layout squeezed the
    // buttons to fit, it would be 0.
    EXPECT_GT(view->scrollArea().horizontalScrollBar()->maximum(), 0) << "the long group scrolls";
    // Indices start at 0, so button 63 is the last of 64 and its presence shows that the group is
    // not cut short.
    EXPECT_NE(view->findChild<ToolbarButton*>("displayButton63"), nullptr);
}

TEST(SessionToolbarView, ContentOrderAndDisplayGroup)
{
    SessionToolbarView one(specOf(1));
    // With one display there is nothing to choose from, so the row starts at "More" with no
    // leading gap left over from the absent group.
    EXPECT_EQ(contentOrder(one),
              (std::vector<std::string>{"moreButton", "gap 16", "toggleGroup", "gap 16", "hangUpButton"}));
    EXPECT_EQ(one.findChild<QWidget*>("displayGroup"), nullptr);
    EXPECT_EQ(one.sizeHint().width(), 320);

    SessionToolbarView none(specOf(0));
    EXPECT_EQ(none.findChild<QWidget*>("displayGroup"), nullptr);

    SessionToolbarView three(specOf(3));
    EXPECT_EQ(contentOrder(three), (std::vector<std::string>{"displayGroup", "gap 16", "moreButton", "gap 16",
                                                             "toggleGroup", "gap 16", "hangUpButton"}));
    std::vector<std::string> toggles;
    // findChildren returns siblings in the order they became children, so this also pins the order
    // in which the toggles are created.
    for (auto* button : three.findChild<QWidget*>("toggleGroup")->findChildren<ToolbarButton*>()) {
        toggles.push_back(button->objectName().toStdString());
    }
    EXPECT_EQ(toggles, (std::vector<std::string>{"micButton", "soundButton", "chatButton"}));
}

TEST(SessionToolbarView, SelectedDisplayAndTaps)
{
    struct Case
    {
        int display;
        int wantSelected; // -1: none
    };
    // The cases are the first display, the last of three, and -1 for all displays, where no index
    // matches and no button may look selected.
    for (const auto& c : {Case{0, 0}, Case{2, 2}, Case{-1, -1}}) {
        SCOPED_TRACE(c.display);
        auto spec = specOf(3);
        spec.display = c.display;
        std::vector<int> chosen;
        // The view keeps its own copy of the spec, but the lambda holds a reference, so taps still
        // land in this vector.
        spec.onDisplay = [&](int i) { chosen.push_back(i); };
        SessionToolbarView view(spec);
        for (int i = 0; i < 3; ++i) {
            auto* button = find(view, ("displayButton" + std::to_string(i)).c_str());
            EXPECT_EQ(button->spec().selected, i == c.wantSelected) << i;
            EXPECT_EQ(button->spec().icon.text, QString::number(i + 1));
        }
        // The button labelled "2" has index 1. One click must add exactly one entry, and that
        // entry is the index, not the label.
        find(view, "displayButton1")->click();
        EXPECT_EQ(chosen, std::vector<int>{1}) << "display i + 1 shows, index i is passed";
    }
}

TEST(SessionToolbarView, LabelsGoThroughTranslate)
{
    auto spec = specOf(2);
    // Microphone on and sound off, so each tooltip must offer the opposite action: turn off the
    // one, turn on the other.
    spec.mic = true;
    spec.sound = false;
    int mic = 0, sound = 0, chat = 0, hangUp = 0;
    spec.onMic = [&] { ++mic; };
    spec.onSound = [&] { ++sound; };
    spec.onChat = [&] { ++chat; };
    spec.onHangUp = [&] { ++hangUp; };
    SessionToolbarView view(spec);
    // Only the word goes through translate; the number is added afterwards and so stays outside
    // the brackets.
    EXPECT_EQ(find(view, "displayButton0")->toolTip().toStdString(), "<Display> 1");
    EXPECT_EQ(find(view, "displayButton1")->accessibleName().toStdString(), "<Display> 2");
    EXPECT_EQ(view.moreButton().button().toolTip().toStdString(), "<More>");
    EXPECT_EQ(find(view, "micButton")->toolTip().toStdString(), "<Turn off the microphone>");
    EXPECT_EQ(find(view, "soundButton")->toolTip().toStdString(), "<Turn on the sound>");
    EXPECT_EQ(find(view, "chatButton")->toolTip().toStdString(), "<Chat>");
    EXPECT_EQ(find(view, "hangUpButton")->toolTip().toStdString(), "<End the session>");
    EXPECT_EQ(find(view, "micButton")->spec().icon.svg, ":/session_toolbar/mic.svg");
    EXPECT_EQ(find(view, "soundButton")->spec().icon.svg, ":/session_toolbar/speaker_off.svg");
    EXPECT_TRUE(find(view, "micButton")->spec().selected);
    EXPECT_FALSE(find(view, "soundButton")->spec().selected);

    // The first view holds its own copy of the spec, so these changes reach only the second. Both
    // share the counters, as the lambdas capture them by reference.
    spec.mic = false;
    spec.sound = true;
    SessionToolbarView flipped(spec);
    EXPECT_EQ(find(flipped, "micButton")->toolTip().toStdString(), "<Turn on the microphone>");
    EXPECT_EQ(find(flipped, "soundButton")->toolTip().toStdString(), "<Turn off the sound>");
    EXPECT_EQ(find(flipped, "micButton")->spec().icon.svg, ":/session_toolbar/mic_off.svg");

    // Clicks go to the second view alone, so each counter ends at 1. A callback wired to the wrong
    // button would leave one counter at 0 and another at 2.
    for (const char* name : {"micButton", "soundButton", "chatButton", "hangUpButton"}) {
        find(flipped, name)->click();
    }
    EXPECT_EQ(std::tuple(mic, sound, chat, hangUp), std::tuple(1, 1, 1, 1));
}

TEST(SessionToolbarView, OnMoreReplacesTheMenu)
{
    // Three counters tell the paths apart: `more` for the replacement, `built` for asking the
    // menu's entries, `opened` for the menu being announced.
    auto spec = specOf(1);
    int more = 0, built = 0, opened = 0;
    spec.onMore = [&] { ++more; };
    spec.menuItems = [&] {
        ++built;
        SessionMenuEntry entry;
        entry.label = "Best";
        entry.value = "q:best";
        return std::vector<SessionMenuEntry>{entry};
    };
    spec.onMenuOpened = [&] { ++opened; };
    QWidget page;
    auto* view = new SessionToolbarView(spec, &page);
    page.show();
    view->moreButton().button().click();
    QApplication::processEvents();
    EXPECT_EQ(more, 1);
    EXPECT_EQ(view->findChild<QMenu*>("sessionBarMenu"), nullptr) << "onMore's bar makes no menu of its own";
    // With onMore set the entries are not even asked for, so a bar that hands the menu over does
    // no work for it.
    EXPECT_EQ(std::tuple(built, opened), std::tuple(0, 0));

    // Clears the callback in the test's spec only; the first view still has its copy.
    spec.onMore = nullptr;
    auto* local = new SessionToolbarView(spec, &page);
    // Qt does not show a child added to a parent that is already visible, so this view needs its
    // own show.
    local->show();
    EXPECT_EQ(local->findChild<QMenu*>("sessionBarMenu"), nullptr) << "made at the first opening";
    local->moreButton().button().click();
    QApplication::processEvents();
    EXPECT_TRUE(local->moreButton().menu().isVisible()) << "without onMore the menu opens";
    EXPECT_EQ(std::tuple(built, opened), std::tuple(1, 1));
    // An open popup would otherwise stay on screen until the page is destroyed at the end of the
    // test.
    local->moreButton().menu().close();
}

TEST(ToolbarButtonStyle, GroupCornerTable)
{
    using R = CornerRadii;
    struct Case
    {
        int count;
        Qt::Orientation axis;
        std::vector<R> want; // top-left, top-right, bottom-right, bottom-left
    };
    // Corners on the outside of the group are 20, those facing a neighbour 8. In a horizontal pair
    // the first button is round on its left, {20, 8, 8, 20}; in a vertical pair on its top, {20,
    // 20, 8, 8}.
    const Case cases[] = {
        {1, Qt::Horizontal, {{20, 20, 20, 20}}},
        {2, Qt::Horizontal, {{20, 8, 8, 20}, {8, 20, 20, 8}}},
        {3, Qt::Horizontal, {{20, 8, 8, 20}, {8, 8, 8, 8}, {8, 20, 20, 8}}},
        {1, Qt::Vertical, {{20, 20, 20, 20}}},
        {2, Qt::Vertical, {{20, 20, 8, 8}, {8, 8, 20, 20}}},
        {3, Qt::Vertical, {{20, 20, 8, 8}, {8, 8, 8, 8}, {8, 8, 20, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.axis == Qt::Vertical ? " vertical" : " horizontal"));
        std::vector<ToolbarGroupItem> items(std::size_t(c.count));
        // Selects the last button in groups of three only, so the smaller groups show corners that
        // depend on position alone.
        items.back().selected = c.count == 3;
        std::unique_ptr<QWidget> group(connectedToolbarGroup(ColorScheme::light(), items, c.axis));
        const auto buttons = group->findChildren<ToolbarButton*>();
        ASSERT_EQ(buttons.size(), c.count);
        for (int i = 0; i < c.count; ++i) {
            // Tests the pure position rule, which ignores selection; the widget's own target
            // radius is checked separately below.
            EXPECT_EQ(groupButtonRadius(i, c.count, c.axis), c.want[std::size_t(i)]) << i;
            EXPECT_TRUE(buttons[i]->spec().toggle) << "every group button is a toggle";
        }
        if (c.count == 3) {
            // By position the last of three would be {8, 20, 20, 8}. Selection replaces that with
            // 20 on each corner, while its unselected neighbour keeps 8.
            EXPECT_EQ(buttons[2]->targetRadius(), R::uniform(20)) << "the selected button is round all over";
            EXPECT_EQ(buttons[1]->targetRadius(), R::uniform(8));
        }
    }
    // A group lays its buttons 2 apart.
    std::vector<ToolbarGroupItem> two(2);
    // Explicit widths of 52 make the total plain to work out: 52 + 2 + 52 = 106 wide and one
    // button high.
    std::unique_ptr<QWidget> group(connectedToolbarGroup(ColorScheme::light(), two, Qt::Horizontal, 52));
    group->adjustSize();
    EXPECT_EQ(group->sizeHint(), QSize(52 + 2 + 52, 40));
}

TEST(ToolbarButtonStyle, PressedAndSelectedRadius)
{
    // Normal 20, selected 12 and pressed 8 are all different, so each result shows which rule
    // produced it.
    ToolbarButtonSpec spec;
    spec.radius = CornerRadii::uniform(20);
    spec.selectedRadius = CornerRadii::uniform(12);
    EXPECT_EQ(toolbarButtonRadius(spec, false), CornerRadii::uniform(20));
    EXPECT_EQ(toolbarButtonRadius(spec, true), CornerRadii::uniform(8)) << "pressed wins";
    spec.selected = true;
    EXPECT_EQ(toolbarButtonRadius(spec, false), CornerRadii::uniform(12));
    EXPECT_EQ(toolbarButtonRadius(spec, true), CornerRadii::uniform(8));
    spec.selectedRadius.reset();
    EXPECT_EQ(toolbarButtonRadius(spec, false), CornerRadii::uniform(20)) << "no selected radius: the normal one";

    // The widget: a press heads for 8 and overlays 10 %, a release goes back, a hover overlays 8 %.
    spec.selected = false;
    QWidget page;
    auto* button = new ToolbarButton(spec, &page);
    page.show();
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(button->pressedState());
    // The target changes at once on the press, while the drawn radius is still on its way there.
    EXPECT_EQ(button->targetRadius(), CornerRadii::uniform(8));
    EXPECT_DOUBLE_EQ(button->overlayOpacity(), 0.10);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_FALSE(button->pressedState());
    EXPECT_EQ(button->targetRadius(), CornerRadii::uniform(20));
    // Sent directly, so the test does not depend on where the real cursor is. The lighter hover
    // overlay shows only without focus, and under Qt::TabFocus the mouse press above does not give
    // focus.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(button, &enter);
    EXPECT_DOUBLE_EQ(button->overlayOpacity(), 0.08);
}

TEST(ToolbarButtonStyle, OnlyTogglesReportACheckedState)
{
    QWidget page;
    ToolbarButtonSpec plain;
    plain.label = "End the session";
    // Selected but not a toggle: the look alone must not make a screen reader announce a checked
    // button.
    plain.selected = true;
    ToolbarButtonSpec toggle = plain;
    toggle.label = "Chat";
    toggle.toggle = true;
    auto* plainButton = new ToolbarButton(plain, &page);
    auto* toggleButton = new ToolbarButton(toggle, &page);
    int taps = 0;
    ToolbarButtonSpec offToggle = toggle;
    offToggle.selected = false;
    offToggle.onTap = [&] { ++taps; };
    auto* offButton = new ToolbarButton(offToggle, &page);
    page.show();

    auto state = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->state(); };
    EXPECT_FALSE(state(plainButton).checkable);
    EXPECT_FALSE(state(plainButton).checked);
    EXPECT_TRUE(state(toggleButton).checkable);
    EXPECT_TRUE(state(toggleButton).checked);
    EXPECT_TRUE(state(offButton).checkable);
    EXPECT_FALSE(state(offButton).checked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toggleButton)->text(QAccessible::Name), "Chat");

    offButton->click();
    EXPECT_EQ(taps, 1);
    // A checkable Qt button by default flips when clicked. Here the tap must only call onTap, and
    // the check state stays as the spec gave it.
    EXPECT_FALSE(offButton->isChecked()) << "a tap leaves the state to the owner's rebuild";
}

} // namespace
} // namespace ui

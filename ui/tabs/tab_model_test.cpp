/*
 * Checks the tab controller's selection rules, its callbacks and the delayed scrolling without a
 * real tab strip or page view. Fakes take the place of the scroll and page controllers and record
 * what deferredJump asks of them, while the fixture's scheduler is advanced by hand so that the
 * delay can be tested to the millisecond. The table-driven tests build a fresh fixture and
 * controller for each case, so no selection or pending jump carries over.
 */
#include "desktop_tab_controller.h"

#include <app_harness.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QWidget>

namespace ui {
namespace {

using testing::InstanceFixture;

// Always attached, so deferredJump goes on to compute a scroll target from the fields a test sets.
struct FakeScroll final : TabScrollController
{
    void setItemCount(int count) override { items = count; }
    int itemCount() const override { return items; }
    bool attached() const override { return true; }
    double offset() const override { return at; }
    double minScrollExtent() const override { return 0; }
    double maxScrollExtent() const override { return maxExtent; }
    double viewportExtent() const override { return viewport; }
    // The request is recorded but `at` stays put, so later jumps are still computed from the
    // offset the test chose.
    void animateTo(double to, std::int64_t ms) override { animations.push_back({to, double(ms)}); }

    int items = 0;
    double at = 0, maxExtent = 0, viewport = 0;
    std::vector<std::pair<double, double>> animations;
};

struct FakePages final : TabPageController
{
    bool attached() const override { return true; }
    void jumpToPage(int page) override { jumps.push_back(page); }
    std::vector<int> jumps;
};

// Both a QWidget and a TabPage, because the controller stores the widget and finds the TabPage
// side by dynamic_cast.
class SessionPage final : public QWidget, public TabPage
{
public:
    SessionPage(bool camera, int display)
        : camera(camera)
        , display(display)
    {}
    bool showsCamera() const override { return camera; }
    std::optional<int> sessionCurrentDisplay() const override { return display; }
    bool camera;
    int display;
};

TabInfo tab(const std::string& key, const std::string& label = {})
{
    TabInfo info;
    info.key = key;
    info.label = label.empty() ? key : label;
    return info;
}

// The callbacks capture `this`, so a recorder must stay in place for as long as the controller can
// still call them. A removal is stored as index and key run together: tab "only" at 0 becomes
// "0only".
struct Recorder
{
    explicit Recorder(DesktopTabController& c)
    {
        c.onSelected = [this](const std::string& key) { selected.push_back(key); };
        c.onRemoved = [this](int index, const std::string& key) { removed.push_back(std::to_string(index) + key); };
    }
    std::vector<std::string> selected, removed;
};

std::vector<std::string> keys(const DesktopTabController& c)
{
    std::vector<std::string> out;
    for (const auto& t : c.state().tabs) {
        out.push_back(t.key);
    }
    return out;
}

TEST(TabModel, AddAppendsOrSelectsTheExistingKeyAndReportsOnlyInOneWayBuilds)
{
    struct Case
    {
        const char* name;
        bool incoming, outgoing;
        std::vector<std::string> reported;
    };
    // add passes false for callOnSelected, so an ordinary build reports nothing; in the others the
    // third add, which finds "A" again, is reported like the first two.
    const Case cases[] = {
        {"ordinary build", false, false, {}},
        {"incoming only", true, false, {"A", "B", "A"}},
        {"outgoing only", false, true, {"A", "B", "A"}},
        {"both", true, true, {"A", "B", "A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture f;
        f.core.answer("isIncomingOnly", c.incoming);
        f.core.answer("isOutgoingOnly", c.outgoing);
        f.init();
        DesktopTabController controller(*f.instance, DesktopTabType::remoteScreen);
        Recorder record(controller);
        int announced = 0;
        QObject::connect(&controller.changes, &RxBase::changed, [&] { ++announced; });
        controller.add(tab("A", "first"));
        controller.add(tab("B"));
        controller.add(tab("A", "second"));
        EXPECT_EQ(keys(controller), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(controller.state().tabs[0].label, "first") << "the old TabInfo stays";
        EXPECT_EQ(controller.state().selected, 0);
        // No strip was attached here, so this count comes from the controller's own detached
        // scroll controller.
        EXPECT_EQ(controller.state().scrollController->itemCount(), 2);
        EXPECT_EQ(record.selected, c.reported);
        // A lower bound: a new tab emits once for the append and once for the jump, the repeated
        // key just for the jump, five in all.
        EXPECT_GE(announced, 3);
    }
}

TEST(TabModel, RemovalChoosesTheSelectionThenReportsSelectedAndRemoved)
{
    struct Case
    {
        const char* name;
        int selectedBefore;
        std::string removedKey;
        int selectedAfter;
        std::string reported;
    };
    // Tabs A to D sit at 0 to 3. In the third case C goes while selected at 2 and is not the last,
    // so the selection falls to 0 and "A" is reported, not a neighbour.
    const Case cases[] = {
        {"left of the selection", 2, "A", 1, "C"},
        {"right of the selection", 2, "D", 2, "C"},
        {"the selection, not last", 2, "C", 0, "A"},
        {"the selection, last", 3, "D", 2, "C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture f;
        DesktopTabController controller(*f.instance, DesktopTabType::fileTransfer);
        for (const char* key : {"A", "B", "C", "D"}) {
            controller.add(tab(key));
        }
        // Each add selected its own tab, which leaves D selected, so the starting selection has to
        // be set here; the callbacks are attached afterwards and see the removal alone.
        controller.jumpTo(c.selectedBefore, false);
        std::vector<std::string> order;
        controller.onSelected = [&](const std::string& key) { order.push_back("selected " + key); };
        controller.onRemoved = [&](int index, const std::string& key) {
            order.push_back("removed " + std::to_string(index) + " " + key);
        };
        // Taken before the close, because onRemoved reports the position the tab had in the old
        // list.
        const auto before = keys(controller);
        const int at = int(std::find(before.begin(), before.end(), c.removedKey) - before.begin());
        controller.closeBy(c.removedKey);
        EXPECT_EQ(controller.state().selected, c.selectedAfter);
        EXPECT_EQ(order, (std::vector<std::string>{"selected " + c.reported,
                                                   "removed " + std::to_string(at) + " " + c.removedKey}));
        EXPECT_EQ(controller.state().scrollController->itemCount(), 3);
    }
}

TEST(TabModel, EdgesOfRemovalSelectionAndClear)
{
    InstanceFixture f;
    DesktopTabController controller(*f.instance, DesktopTabType::terminal);
    Recorder record(controller);

    controller.closeBy();
    EXPECT_TRUE(record.removed.empty()) << "closeBy on an empty controller";

    controller.add(tab("only"));
    // Removing the sole tab clamps the selection from -1 to 0; jumpTo(0) then meets an empty list
    // and returns before onSelected.
    controller.closeBy();
    EXPECT_EQ(controller.length(), 0);
    EXPECT_EQ(controller.state().selected, 0);
    EXPECT_TRUE(record.selected.empty()) << "no tab is left to report";
    EXPECT_EQ(record.removed, std::vector<std::string>{"0only"});

    controller.add(tab("A"));
    controller.add(tab("B"));
    controller.jumpTo(1, false);
    EXPECT_FALSE(controller.jumpToByKey("missing"));
    EXPECT_FALSE(controller.jumpTo(-1));
    EXPECT_EQ(controller.state().selected, 1) << "unknown keys and negative indices change nothing";
    // With two tabs the last index is 1, so 5 is ignored; the unknown key becomes -1 and is
    // ignored the same way.
    controller.remove(5);
    controller.closeBy("missing");
    EXPECT_EQ(controller.length(), 2);

    // Lookups by key do ask for the report, unlike add, so "A" is recorded even in an ordinary
    // build.
    EXPECT_TRUE(controller.jumpToByKey("A"));
    EXPECT_EQ(record.selected, std::vector<std::string>{"A"});
    // Beyond the count: the index is taken, nothing is reported.
    EXPECT_TRUE(controller.jumpTo(7));
    EXPECT_EQ(controller.state().selected, 7);
    EXPECT_EQ(record.selected.size(), 1u);

    record.selected.clear();
    record.removed.clear();
    controller.clear();
    EXPECT_EQ(controller.length(), 0);
    EXPECT_TRUE(record.selected.empty());
    EXPECT_TRUE(record.removed.empty());
    EXPECT_EQ(controller.state().selected, 7) << "clear leaves the selection";
}

TEST(TabModel, AddNeverFailsAndLogsTheSelectionError)
{
    InstanceFixture f;
    testing::LogCapture logs;
    // Without a one-way build add would not call onSelected, and the throwing callback below would
    // never run.
    f.core.answer("isIncomingOnly", true);
    f.init();
    DesktopTabController controller(*f.instance, DesktopTabType::cm);
    controller.onSelected = [](const std::string&) { throw std::runtime_error("page gone"); };
    EXPECT_NO_THROW(controller.add(tab("1")));
    EXPECT_EQ(logs.count("Failed to jumpTo: page gone"), 1u);
    EXPECT_EQ(controller.length(), 1);
}

TEST(TabModel, PagesAndStripFollow100msLaterWithTheLeastScroll)
{
    // Ten tabs of 100 px in a 300 px strip: the whole extent is 1000, the range 0..700.
    struct Case
    {
        const char* name;
        double offset;
        int index;
        std::optional<double> scrolledTo;
    };
    // Tab i spans 100*i to 100*i + 100. From offset 500, tab 2 starts at 200 and is scrolled to
    // there; from 0, tab 5 ends at 600, so 600 - 300 = 300. Tab 3 lies at 300 to 400 inside the
    // view 200 to 500. Tab 9 ends at 1000, which gives 700, the end of the range.
    const Case cases[] = {
        {"left of the view: its start", 500, 2, 200},         {"right of the view: its end at the edge", 0, 5, 300},
        {"in view: no scroll", 200, 3, std::nullopt},         {"last: within the range", 0, 9, 700},
        {"beyond the count: no scroll", 0, 12, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture f;
        DesktopTabController controller(*f.instance, DesktopTabType::remoteScreen);
        auto scroll = std::make_shared<FakeScroll>();
        scroll->at = c.offset;
        scroll->maxExtent = 700;
        scroll->viewport = 300;
        auto pages = std::make_shared<FakePages>();
        controller.setScrollController(scroll);
        controller.setPageController(pages);
        for (int i = 0; i < 10; ++i) {
            controller.add(tab("t" + std::to_string(i)));
        }
        // The ten adds each scheduled a jump of their own; these run now and their records are
        // dropped, so that what follows comes from the one jump under test.
        f.scheduler->advance(100);
        pages->jumps.clear();
        scroll->animations.clear();

        controller.jumpTo(c.index);
        EXPECT_EQ(controller.state().selected, c.index) << "the state changes at once";
        // One millisecond short of kDeferredJumpMs nothing may have moved yet; the next one
        // completes the delay.
        f.scheduler->advance(99);
        EXPECT_TRUE(pages->jumps.empty());
        f.scheduler->advance(1);
        // The page jump comes before the item count test, so index 12 reaches the page view
        // although the strip does not scroll.
        EXPECT_EQ(pages->jumps, std::vector<int>{c.index});
        EXPECT_EQ(scroll->items, 10);
        if (c.scrolledTo) {
            ASSERT_EQ(scroll->animations.size(), 1u);
            EXPECT_DOUBLE_EQ(scroll->animations[0].first, *c.scrolledTo);
            EXPECT_EQ(scroll->animations[0].second, 300);
        } else {
            EXPECT_TRUE(scroll->animations.empty());
        }
    }
}

TEST(TabModel, ByKeyAndDisplayAsksTheLivePages)
{
    InstanceFixture f;
    DesktopTabController controller(*f.instance, DesktopTabType::remoteScreen);
    Recorder record(controller);
    // Tabs refer to their pages through QPointer and do not own them, so these widgets can live on
    // the stack.
    SessionPage remoteOne(false, 1), remoteTwo(false, 2), camera(true, 0);
    auto add = [&](const std::string& key, QWidget* page) {
        auto info = tab(key);
        info.page = page;
        controller.add(std::move(info));
    };
    add("P", &remoteOne);
    add("P", &remoteTwo); // the same key: dropped
    add("Q", &remoteTwo);
    add("C", &camera);
    // "P" still has its first page, which shows display 1; the page showing display 2 was dropped
    // with the repeated key.
    EXPECT_FALSE(controller.jumpToByKeyAndDisplay("P", 2));
    EXPECT_TRUE(controller.jumpToByKeyAndDisplay("Q", 2));
    EXPECT_EQ(controller.state().selected, 1);
    EXPECT_FALSE(controller.jumpToByKeyAndDisplay("C", 0)) << "a camera tab is no remote page";
    EXPECT_TRUE(controller.jumpToByKeyAndDisplay("C", 0, true));
    // The two failed lookups left no report, since they return without reaching jumpTo.
    EXPECT_EQ(record.selected, (std::vector<std::string>{"Q", "C"}));
    EXPECT_EQ(controller.widget("Q"), &remoteTwo);
    EXPECT_EQ(controller.widget("none"), nullptr);
    EXPECT_EQ(desktopTabTypeText(DesktopTabType::remoteScreen), "DesktopTabType.remoteScreen");
}

} // namespace
} // namespace ui

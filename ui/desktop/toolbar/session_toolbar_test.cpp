#include "session_toolbar.h"

#include "testing/fake_toolbar_session.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <theme_data.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <algorithm>
#include <memory>

namespace ui {
namespace {

using standin_core::CoreValue;
using testing::FakeToolbarSession;
using testing::InstanceFixture;

// A bar bound to a fake session in a shown page, against the stand-in core.
struct Bar
{
    // The fake session is built from the fixture's instance, so init() has to come first. The page
    // is shown so that the bar and its menu are truly visible and have geometry to click on.
    Bar()
    {
        fx.init("main");
        session = std::make_shared<FakeToolbarSession>(*fx.instance);
        page = std::make_unique<QWidget>();
        page->resize(900, 200);
        page->show();
    }
    // Kept apart from the constructor so that a test can change facts or core answers before the
    // bar first reads them. The page is the bar's parent and owns it.
    SessionToolbar* make(SessionToolbarOptions options = {})
    {
        bar = new SessionToolbar(session, chatOpen, menuOpen, std::move(options), page.get());
        bar->show();
        settle();
        return bar;
    }
    // Several rounds are run because one step queues the next: a resumed task may rebuild the bar,
    // which posts events and a deferred deletion. Deferred deletions are asked for by type, as the
    // plain call does not deliver them outside an event loop.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            fx.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Needs a view, so the peer must have arrived. The pointer is good only until the next rebuild
    // has settled.
    ToolbarButton* button(const char* name) { return bar->view()->findChild<ToolbarButton*>(name); }
    // The view is looked up again after settling, since the refresh that opening starts replaces
    // it if the audio flag changed.
    QMenu& openMenu()
    {
        bar->view()->moreButton().button().click();
        settle();
        return bar->view()->moreButton().menu();
    }
    QAction* entry(QMenu& menu, const std::string& value)
    {
        for (QAction* action : menu.actions()) {
            if (action->data().toString().toStdString() == value) {
                return action;
            }
        }
        // A fatal ASSERT cannot be used in a function that returns a value, so the miss is
        // recorded and null returned.
        ADD_FAILURE() << "no entry " << value;
        return nullptr;
    }
    // Clicks the centre of the entry's rectangle, so the choice passes through the menu and the
    // view's callback instead of calling onMenuSelected() directly.
    void choose(const std::string& value)
    {
        QMenu& menu = openMenu();
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(entry(menu, value)).center());
        settle();
    }
    std::string sid() const { return session->id.toString(); }
    std::vector<std::string> callsOf(std::initializer_list<std::string_view> methods) const
    {
        return fx.core.callsOf(methods);
    }

    // Members are destroyed in reverse order, so the fixture, declared first, outlives the
    // session, the page and the bar.
    InstanceFixture fx;
    std::shared_ptr<FakeToolbarSession> session;
    Rx<bool> chatOpen{false};
    Rx<bool> menuOpen{false};
    // Declared after the two flags so that the page, and the bar it owns, are destroyed before the
    // flags the bar refers to.
    std::unique_ptr<QWidget> page;
    // Not owned here. Null until make(), and a test that deletes the bar must clear it.
    SessionToolbar* bar = nullptr;
};

// Dividers have no label, so "-" stands for them and their position can be compared too.
std::vector<std::string> labels(const std::vector<SessionMenuEntry>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.kind == SessionMenuEntry::Kind::divider ? "-" : item.label);
    }
    return out;
}

// One bar serves all cases. The fake's fields are written directly, without a change signal,
// because menuItems() reads the peer, the view-only flag and the keyboard permission on each call.
TEST(SessionToolbarMenu, EntriesBySessionAndPlatform)
{
    struct Case
    {
        const char* name;
        bool viewOnly;
        bool keyboard;
        const char* platform;
        bool sas;
        std::optional<std::string> keys;
    };
    // Each of the first two rows breaks just one condition on a platform that would otherwise get
    // the entry, so either condition alone has to suppress it.
    const Case cases[] = {
        {"view only", true, true, "Windows", false, std::nullopt},
        {"no keyboard permission", false, false, "Windows", true, std::nullopt},
        {"Android", false, true, "Android", false, std::nullopt},
        {"unknown platform", false, true, "Plan 9 <b>", false, std::nullopt},
        {"empty platform", false, true, "", false, std::nullopt},
        {"Mac OS", false, true, "Mac OS", false, "Force Quit (⌘⌥Esc)"},
        {"Windows without SAS", false, true, "Windows", false, "Task Manager (Ctrl+Shift+Esc)"},
        {"Windows with SAS", false, true, "Windows", true, "Send Ctrl+Alt+Del"},
        {"Linux", false, true, "Linux", false, "Send Ctrl+Alt+Del"},
    };
    Bar b;
    b.make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        b.session->isViewOnly = c.viewOnly;
        b.session->hasKeyboard = c.keyboard;
        b.session->facts.platform = c.platform;
        b.session->facts.sasEnabled = c.sas;
        const auto items = b.bar->menuItems();
        std::vector<std::string> want{"Display",
                                      "Adaptive",
                                      "Original size",
                                      "-",
                                      "Quality",
                                      "Best",
                                      "Balance",
                                      "Speed",
                                      "-",
                                      "Files",
                                      "File copy (Ctrl+C / Ctrl+V)"};
        if (c.keys) {
            want.push_back("-");
            want.push_back(*c.keys);
            EXPECT_EQ(items.back().value, "cad");
            EXPECT_EQ(items.back().kind, SessionMenuEntry::Kind::action);
        }
        EXPECT_EQ(labels(items), want);
        // The fixed part has 11 entries; the divider and the keys action make 13.
        EXPECT_EQ(items.size(), c.keys ? 13u : 11u);
    }
}

// Linux brings the system-keys entry, so there are 13 actions: index 0 is the "Display" header, 1
// a choice, 3 the first divider and 12 the keys action.
TEST(SessionToolbarMenu, TheQMenuHasTheEntryHeights)
{
    Bar b;
    b.session->facts.platform = "Linux";
    b.make();
    QMenu& menu = b.openMenu();
    ASSERT_TRUE(menu.isVisible());
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 13);
    EXPECT_EQ(menu.actionGeometry(actions[0]).height(), MenuToolbarButton::kHeaderHeight);
    EXPECT_FALSE(actions[0]->isEnabled()) << "headers are disabled";
    EXPECT_EQ(menu.actionGeometry(actions[1]).height(), MenuToolbarButton::kChoiceHeight);
    EXPECT_TRUE(actions[1]->isCheckable());
    EXPECT_EQ(menu.actionGeometry(actions[3]).height(), MenuToolbarButton::kDividerHeight);
    EXPECT_EQ(menu.actionGeometry(actions[12]).height(), MenuToolbarButton::kChoiceHeight);
    EXPECT_FALSE(actions[12]->isCheckable());
    EXPECT_EQ(menu.font().family(), TextTheme::product().labelMedium.family())
        << "the choices draw in the theme's font, as the headers do";
    menu.close();
    b.settle();
}

// Goes through three refreshes on one bar: known values, then an absent and an unfamiliar one,
// then a failure halfway.
TEST(SessionToolbarMenu, CheckedStatesFollowTheRefreshedValues)
{
    Bar b;
    b.fx.core.answer("sessionGetViewStyle", "original");
    b.fx.core.answer("sessionGetImageQuality", "balanced");
    // Set in the core, as file copy is read while the menu is built and the bar caches nothing for
    // it.
    b.fx.core.setOption("toggle," + b.sid(), "enable-file-copy-paste", "Y");
    b.make();
    EXPECT_EQ(b.bar->viewStyle(), "original");
    EXPECT_EQ(b.bar->imageQuality(), "balanced");
    QMenu& menu = b.openMenu();
    std::vector<std::string> checked;
    for (QAction* action : menu.actions()) {
        if (action->isChecked()) {
            checked.push_back(action->data().toString().toStdString());
        }
    }
    // The order is that of the menu, with one checked entry from each section.
    EXPECT_EQ(checked, (std::vector<std::string>{"vs:original", "q:balanced", "fcp"}));
    menu.close();
    b.settle();

    // A value the core does not give leaves its section unchecked; a failure keeps the cache.
    b.fx.core.answer("sessionGetViewStyle", nullptr);
    // Cached as it came, though it equals none of "best", "balanced" and "low".
    b.fx.core.answer("sessionGetImageQuality", "speedy");
    b.fx.scheduler->runPending();
    b.fx.instance->spawn(b.bar->refreshDisplayOpts());
    b.settle();
    EXPECT_EQ(b.bar->viewStyle(), "");
    EXPECT_EQ(b.bar->imageQuality(), "speedy");
    for (const auto& item : b.bar->menuItems()) {
        if (item.value.starts_with("vs:") || item.value.starts_with("q:")) {
            EXPECT_FALSE(item.checked) << item.value;
        }
    }

    // The style read succeeds and the quality read after it fails. A refresh that stored values as
    // they arrived would now hold "adaptive" instead of the empty string.
    b.fx.core.answer("sessionGetViewStyle", "adaptive");
    b.fx.core.fail("sessionGetImageQuality", "gone");
    // In place before the refresh starts, so that its warning is captured.
    testing::LogCapture log;
    b.fx.instance->spawn(b.bar->refreshDisplayOpts());
    b.settle();
    EXPECT_EQ(b.bar->viewStyle(), "") << "a failed refresh changes none of the cached values";
    EXPECT_EQ(b.bar->imageQuality(), "speedy");
    EXPECT_TRUE(log.mentions("reading the image quality failed: gone"));
}

TEST(SessionToolbarMenu, ChoicesCallTheCoreAndRefresh)
{
    Bar b;
    b.make();
    EXPECT_EQ(b.fx.core.callCount("sessionGetViewStyle"), 1u) << "a refresh on creation";

    // Drops the calls made on creation, so the counts below belong to the opening alone.
    b.fx.core.clearCalls();
    QMenu& menu = b.openMenu();
    EXPECT_TRUE(b.menuOpen.get());
    EXPECT_EQ(b.fx.core.callCount("sessionGetViewStyle"), 1u) << "a refresh on opening";
    menu.close();
    b.settle();
    EXPECT_FALSE(b.menuOpen.get()) << "a cancel clears the menu-open flag";

    struct Case
    {
        std::string value;
        std::vector<std::string> want;
        int viewStyleUpdates;
    };
    // Recorded calls are compared as text with the session id as first argument.
    const std::string s = b.sid();
    const Case cases[] = {
        {"vs:original", {"sessionSetViewStyle(" + s + ", original)"}, 1},
        {"vs:adaptive", {"sessionSetViewStyle(" + s + ", adaptive)"}, 1},
        {"q:low", {"sessionSetImageQuality(" + s + ", low)"}, 0},
        {"q:best", {"sessionSetImageQuality(" + s + ", best)"}, 0},
        {"fcp", {"sessionToggleOption(" + s + ", enable-file-copy-paste)"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        b.fx.core.clearCalls();
        // The fake's counter runs on through all cases, so each one checks the difference.
        const int updates = b.session->viewStyleUpdates;
        b.choose(c.value);
        EXPECT_FALSE(b.menuOpen.get());
        // All three setters are collected, so a choice that also called a wrong one would fail
        // here.
        EXPECT_EQ(b.callsOf({"sessionSetViewStyle", "sessionSetImageQuality", "sessionToggleOption"}), c.want);
        EXPECT_EQ(b.session->viewStyleUpdates - updates, c.viewStyleUpdates);
        // The opening's refresh and the choice's.
        EXPECT_EQ(b.fx.core.callCount("sessionGetViewStyle"), 2u);
    }
    // The file-copy toggle was inverted in the core and is read while the menu is built.
    const auto items = b.bar->menuItems();
    // The result is used without an end check, which holds because the "fcp" entry belongs to the
    // fixed part of the menu.
    EXPECT_TRUE(std::find_if(items.begin(), items.end(), [](auto& i) { return i.value == "fcp"; })->checked);
}

// Checks the keys actually sent, the counterpart to the labels checked in
// EntriesBySessionAndPlatform. Windows appears twice because sasEnabled decides between the two
// calls.
TEST(SessionToolbarMenu, SystemKeysPerPlatform)
{
    Bar b;
    b.make();
    const std::string s = b.sid();
    struct Case
    {
        const char* platform;
        bool sas;
        std::string want;
    };
    const Case cases[] = {
        {"Mac OS", false, "sessionInputKey(" + s + ", VK_ESCAPE, false, true, true, false, false, true)"},
        {"Windows", false, "sessionInputKey(" + s + ", VK_ESCAPE, false, true, false, true, true, false)"},
        {"Windows", true, "sessionCtrlAltDel(" + s + ")"},
        {"Linux", false, "sessionCtrlAltDel(" + s + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + (c.sas ? " with SAS" : ""));
        // Changed as a copy and handed over through setFacts(), so the bar sees an observed change
        // and rebuilds; settling then lets the old view go before the menu is opened.
        auto facts = b.session->facts;
        facts.platform = c.platform;
        facts.sasEnabled = c.sas;
        b.session->setFacts(facts);
        b.settle();
        b.fx.core.clearCalls();
        b.choose("cad");
        // Both methods are gathered, so sending two combinations for one choice would fail.
        EXPECT_EQ(b.callsOf({"sessionInputKey", "sessionCtrlAltDel"}), std::vector<std::string>{c.want});
    }
}

TEST(SessionToolbarMenu, AHeldReplyAfterTheBarIsGoneChangesNothing)
{
    Bar b;
    // Set before make(), because the refresh that creation starts is the call to hold back.
    standin_core::setReplyMode("wire_session_get_view_style", standin_core::ReplyMode::Manual);
    b.make();
    const auto held = standin_core::heldPorts("wire_session_get_view_style");
    ASSERT_EQ(held.size(), 1u);
    // The refresh is suspended on the held reply at this point, so the bar dies in the middle of
    // it.
    delete b.bar;
    b.bar = nullptr;
    b.settle();
    // The reply has to be delivered all the same: only the resumed coroutine can find its bar
    // gone. Reading the quality would be its next step, so zero such calls show that it stopped
    // there.
    EXPECT_TRUE(standin_core::postValue(held[0], CoreValue::text("original")));
    b.settle();
    EXPECT_EQ(b.fx.core.callCount("sessionGetImageQuality"), 0u) << "the refresh ended at the gone bar";
}

TEST(SessionToolbarMenu, SoundFlipsAtOnceAndTheSessionActionsRun)
{
    Bar b;
    // Two is the smallest count for which the view builds display buttons.
    b.session->facts.displays = 2;
    // With the core's reply held back, the flip seen below can only come from the bar's own flag.
    standin_core::setReplyMode("wire_session_toggle_option", standin_core::ReplyMode::Manual);
    b.make();
    ASSERT_NE(b.bar->view(), nullptr);
    EXPECT_TRUE(b.button("soundButton")->spec().selected);

    b.button("soundButton")->click();
    b.settle();
    EXPECT_EQ(b.callsOf({"sessionToggleOption"}),
              std::vector<std::string>{"sessionToggleOption(" + b.sid() + ", disable-audio)"});
    ASSERT_EQ(standin_core::heldPorts("wire_session_toggle_option").size(), 1u) << "the core has not answered";
    // A fresh lookup, since toggling the sound replaced the view and its buttons.
    EXPECT_FALSE(b.button("soundButton")->spec().selected);
    EXPECT_EQ(b.button("soundButton")->spec().icon.svg, ":/session_toolbar/speaker_off.svg");
    EXPECT_TRUE(b.bar->audioDisabled());

    // Button names count from 0, so this is the button labelled "2" and it opens display 1.
    b.button("displayButton1")->click();
    b.button("micButton")->click();
    b.settle();
    EXPECT_EQ(b.session->openedDisplays, std::vector<int>{1});
    EXPECT_EQ(b.session->micToggles, 1);
    EXPECT_TRUE(b.button("micButton")->spec().selected) << "the microphone flag is observed";
    b.button("chatButton")->click();
    b.settle();
    EXPECT_TRUE(b.chatOpen.get());
    EXPECT_TRUE(b.button("chatButton")->spec().selected);
    b.button("hangUpButton")->click();
    // Needs no settling, because the click calls close() on the session directly.
    EXPECT_EQ(b.session->closes, 1);
}

// Covers both outcomes of a rebuild: no view at all before the peer arrives, then a finished one
// once the observed facts change.
TEST(SessionToolbarMenu, NothingUntilThePeerArrives)
{
    Bar b;
    b.session->facts.arrived = false;
    b.make();
    EXPECT_EQ(b.bar->view(), nullptr);
    auto facts = b.session->facts;
    facts.arrived = true;
    facts.displays = 3;
    facts.currentDisplay = 2;
    b.session->setFacts(facts);
    b.settle();
    ASSERT_NE(b.bar->view(), nullptr);
    // currentDisplay counts from 0, so 2 selects the third of three buttons.
    EXPECT_TRUE(b.button("displayButton2")->spec().selected);

    // The overlay form wraps the finished view.
    Bar o;
    SessionToolbarOptions options;
    options.floating = true;
    options.overlayBuilder = [](SessionToolbarView* view) {
        auto* wrapper = new QWidget;
        wrapper->setObjectName("overlayWrapper");
        // The view goes inside the wrapper, because the bar parents and later deletes only the
        // widget returned here.
        view->setParent(wrapper);
        return wrapper;
    };
    o.make(std::move(options));
    ASSERT_NE(o.bar->view(), nullptr);
    EXPECT_EQ(o.bar->view()->parentWidget()->objectName(), "overlayWrapper");
    EXPECT_TRUE(o.bar->view()->spec().floating);
}

} // namespace
} // namespace ui

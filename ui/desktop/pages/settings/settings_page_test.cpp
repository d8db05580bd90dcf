// The settings route on the Home stack, the offered tabs, switch2page, the page state and the
// section switch, on a main window of the stand-in core.

#include "settings_fixture.h"

#include <account_about_settings.h>
#include <display_settings.h>
#include <general_settings.h>
#include <network_settings.h>
#include <printer_settings.h>
#include <security_settings.h>
#include <settings_page_state.h>
#include <settings_sections.h>

#include <log_capture.h>
#include <window_helpers.h>

#include <QLabel>
#include <QTest>

namespace ui {
namespace {

using testing::SettingsFixture;

// The page that is already open wins over a second request with another tab; only once the route
// has left the stack does a request get a new page with its own initial tab.
TEST(SettingsOpen, OpensOnceAndAgainAfterEscWithItsOwnInitialPage)
{
    SettingsFixture t;
    t.start();
    auto* page = t.open(SettingsTabKey::safety);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(t.stack()->depth(), 2);
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::safety);
    EXPECT_TRUE(DesktopTabPage::settingsOpen(t.instance()));
    EXPECT_EQ(t.route()->visibility(), 1.0) << "the forward transition ended";

    DesktopTabPage::onAddSetting(t.instance(), SettingsTabKey::about);
    t.advance();
    EXPECT_EQ(t.stack()->depth(), 2) << "nothing pushed while open";
    EXPECT_EQ(t.page(), page);
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::safety) << "the open page keeps its tab";

    // Shift+Esc has to be tried before the plain key, while the page is still fully open, or an
    // unchanged depth would prove nothing.
    QTest::keyClick(t.route(), Qt::Key_Escape, Qt::ShiftModifier);
    t.advance();
    EXPECT_EQ(t.stack()->depth(), 2) << "Esc with a modifier is no close";
    QTest::keyClick(t.route(), Qt::Key_Escape);
    // Half the reverse time leaves the route on the stack with a visibility strictly between 0 and
    // 1. The full kReverseMs added below brings the total to one and a half times the transition,
    // well past its end.
    t.advance(SettingsRoute::kReverseMs / 2);
    EXPECT_EQ(t.stack()->depth(), 2) << "the reverse transition runs first";
    EXPECT_LT(t.route()->visibility(), 1.0);
    EXPECT_GT(t.route()->visibility(), 0.0);
    t.advance(SettingsRoute::kReverseMs);
    EXPECT_EQ(t.stack()->depth(), 1);
    EXPECT_FALSE(DesktopTabPage::settingsOpen(t.instance()));

    auto* again = t.open(SettingsTabKey::about);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->state().selectedTab->get(), SettingsTabKey::about);
}

TEST(SettingsOpen, IncomingOnlyGrowsAndTurnsResizableWhileShown)
{
    SettingsFixture t;
    // Set before start(), so that the window already starts with this answer.
    t.core().answer("isIncomingOnly", true);
    t.start();
    // Starting from a fixed size makes the later check meaningful: resizable can only be true
    // because opening the settings turned it on.
    t.control().setResizable(false);
    t.open();
    EXPECT_EQ(t.control().boundsValue.width, 768);
    EXPECT_EQ(t.control().boundsValue.height, 600);
    EXPECT_TRUE(t.control().resizable);
    t.stack()->maybePop();
    // The 50 ms on top carry the clock past the end of the transition, so that the pop and the
    // window changes that follow it are done.
    t.advance(SettingsRoute::kReverseMs + 50);
    ASSERT_EQ(t.stack()->depth(), 1);
    const WindowSize home = getIncomingOnlyHomeSize();
    // The window is the home content plus 2 in width and 38 in height. The helper
    // getIncomingOnlyHomeSize() has to agree with what the window was really given, which the
    // check of home.width ties together.
    EXPECT_EQ(t.control().boundsValue.width, kIncomingOnlyHomeContentSize.width + 2);
    EXPECT_EQ(t.control().boundsValue.height, kIncomingOnlyHomeContentSize.height + 38);
    EXPECT_EQ(home.width, t.control().boundsValue.width);
    EXPECT_FALSE(t.control().resizable);
}

// Settings live on the Home stack, so a request made while a remote tab is selected has to bring
// Home, index 0, to the front, whether the page must still be opened or is open already.
TEST(SettingsOpen, FromARemoteTabHomeComesFirst)
{
    SettingsFixture t;
    t.start();
    auto controller = t.instance().registry().find<DesktopTabController>();
    TabInfo remote;
    remote.key = "987654321";
    remote.label = "987654321";
    remote.page = new QLabel("remote session");
    controller->add(std::move(remote));
    t.settle();
    // Home holds index 0 and the added tab is selected at once at index 1; without this
    // precondition the checks for 0 below would pass trivially.
    ASSERT_EQ(controller->state().selected, 1);
    auto* page = t.open();
    EXPECT_EQ(controller->state().selected, 0);
    ASSERT_NE(page, nullptr);

    // Second round with the page left open: the remote tab is selected again, and the request may
    // change only the selected tab, not the stack.
    controller->jumpTo(1);
    t.settle();
    DesktopTabPage::onAddSetting(t.instance(), SettingsTabKey::about);
    t.advance();
    EXPECT_EQ(controller->state().selected, 0) << "open already: Home is selected again";
    EXPECT_EQ(t.stack()->depth(), 2) << "and nothing pushed";
    EXPECT_EQ(t.page(), page);
}

TEST(SettingsOpen, WithoutATabControllerTheFailureIsLogged)
{
    // The bare instance fixture brings up a window instance without the tab controller that
    // SettingsFixture's window registers, which is the condition under test. The request must end
    // in exactly one log line and no open page.
    testing::InstanceFixture f;
    f.init("main");
    testing::LogCapture log;
    DesktopTabPage::onAddSetting(*f.instance);
    EXPECT_EQ(log.count("onAddSetting failed: no tab controller registered"), 1u);
    EXPECT_FALSE(DesktopTabPage::settingsOpen(*f.instance));
}

// The offered keys, asked of one fresh main window per row.
TEST(SettingsTabs, TheOfferedKeysFollowTheBuild)
{
    using K = SettingsTabKey;
    // One row of the table. The flags are boolean answers of core methods, the buildin pairs are
    // options of that store, and keys is the expected list in display order; what labels the row
    // in failure messages.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, bool>> flags;
        std::vector<std::pair<const char*, const char*>> buildin;
        std::vector<K> keys;
    };
    // The rows add up: in the last one outgoing-only takes away safety, the disabled account takes
    // away account and the hidden option takes away general, so only about is left. Display,
    // network and printer appear in no row.
    const Case cases[] = {
        {"the demo", {}, {}, {K::general, K::safety, K::account, K::about}},
        {"hidden general", {}, {{"hide-general-settings", "Y"}}, {K::safety, K::account, K::about}},
        {"hide- only for Y", {}, {{"hide-general-settings", "y"}}, {K::general, K::safety, K::account, K::about}},
        {"outgoing only", {{"isOutgoingOnly", true}}, {}, {K::general, K::account, K::about}},
        {"settings disabled", {{"isDisableSettings", true}}, {}, {K::general, K::account, K::about}},
        {"hidden security", {}, {{"hide-security-settings", "Y"}}, {K::general, K::account, K::about}},
        {"accounts disabled", {{"isDisableAccount", true}}, {}, {K::general, K::safety, K::about}},
        {"accounts disabled, general hidden",
         {{"isDisableAccount", true}},
         {{"hide-general-settings", "Y"}},
         {K::safety, K::about}},
        {"only About",
         {{"isOutgoingOnly", true}, {"isDisableAccount", true}},
         {{"hide-general-settings", "Y"}},
         {K::about}},
    };
    // A new instance per row is needed because the list is kept after its first use. For the same
    // reason the answers and options go in before the first tabKeys call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::InstanceFixture f;
        f.init("main");
        for (const auto& [method, value] : c.flags) {
            f.core.answer(method, value);
        }
        for (const auto& [key, value] : c.buildin) {
            f.core.setOption("buildin", key, value);
        }
        EXPECT_EQ(tabKeys(*f.instance), c.keys);
        // No row expects an empty list, so this always answers true. Where accounts were enabled,
        // a list computed anew would lose the account key, so an equal result shows that the first
        // one was kept.
        f.core.answer("isDisableAccount", !c.keys.empty());
        EXPECT_EQ(tabKeys(*f.instance), c.keys) << "kept after the first use";
    }
}

// Safety is asked for but not offered, so the page state falls back to index 0, which is about
// here. The body count shows that no bodies are built for keys left out.
TEST(SettingsTabs, OnlyAboutOpensOnAboutWhateverTheInitialPage)
{
    SettingsFixture t;
    t.core().answer("isOutgoingOnly", true);
    t.core().answer("isDisableAccount", true);
    t.core().setOption("buildin", "hide-general-settings", "Y");
    t.start();
    auto* page = t.open(SettingsTabKey::safety);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::about);
    EXPECT_EQ(page->bodies().count(), 1);
    EXPECT_EQ(page->bodies().currentWidget()->objectName(), "settingsSection:about");
}

// Covers switch2page in three situations: no page open, a page open, and a page that was opened
// and closed again. A key that is not offered must do nothing in the first two.
TEST(SettingsTabs, Switch2pageMovesTheOpenPageAndIgnoresKeysNotOffered)
{
    SettingsFixture t;
    t.start();
    switch2page(t.instance(), SettingsTabKey::network);
    t.advance();
    EXPECT_EQ(t.stack()->depth(), 1) << "network is never offered: nothing opens";

    auto* page = t.open(SettingsTabKey::general);
    ASSERT_NE(page, nullptr);
    switch2page(t.instance(), SettingsTabKey::safety);
    t.advance();
    EXPECT_EQ(t.stack()->depth(), 2) << "no second page";
    EXPECT_EQ(t.page(), page);
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::safety);
    EXPECT_EQ(page->bodies().currentWidget()->objectName(), "settingsSection:safety");
    // The row highlight is read from the rows' own property, so this checks that the tab column
    // follows the jump and not just the state behind it.
    EXPECT_TRUE(page->findChild<QWidget*>("settingsTab:safety")->property("selected").toBool());
    EXPECT_FALSE(page->findChild<QWidget*>("settingsTab:general")->property("selected").toBool());

    // The order matters: the page stands on safety by now, so a wrong fallback to the first tab
    // would show up as general.
    switch2page(t.instance(), SettingsTabKey::network);
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::safety);

    t.stack()->maybePop();
    t.advance();
    // Closing the page took its registrations out of the window's registry, so the call finds no
    // page to move and has to open one.
    switch2page(t.instance(), SettingsTabKey::about);
    t.advance();
    ASSERT_NE(t.page(), nullptr) << "a closed page opens on the key";
    EXPECT_EQ(t.page()->state().selectedTab->get(), SettingsTabKey::about);
}

TEST(SettingsTabs, ATapOnATabJumpsToItsBody)
{
    SettingsFixture t;
    t.start();
    auto* page = t.open();
    auto* about = page->findChild<QWidget*>("settingsTab:about");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->height(), DesktopSettingPage::kTabRowHeight);
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::about);
    // The offered list is general, safety, account, about, which puts about at index 3. No time is
    // advanced after the click, because a jump sets the position and the tab in the same call.
    EXPECT_EQ(page->state().controller->page(), 3);
    EXPECT_EQ(page->bodies().currentWidget()->objectName(), "settingsSection:about");
    // Printer is a valid key with a section of its own, but it has no place in the offered list
    // and so no page index to jump to.
    page->tapTab(SettingsTabKey::printer);
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::about) << "a key not offered changes nothing";
    EXPECT_EQ(page->findChild<QWidget*>("settingsColumn")->width(), DesktopSettingPage::kColumnWidth);
}

TEST(SettingsPageState, StartsRegistersFollowsThePositionAndRemovesControllerFirst)
{
    testing::InstanceFixture f;
    f.init("main");
    auto& registry = f.instance->registry();
    std::shared_ptr<SettingsPageController> controller;
    {
        SettingsPageState state(*f.instance, SettingsTabKey::display);
        EXPECT_EQ(state.controller->initialPage(), 0) << "display is not offered";
        EXPECT_EQ(state.selectedTab->get(), SettingsTabKey::general);
        EXPECT_EQ(registry.find<Rx<SettingsTabKey>>(kSettingPageTabKeyTag), state.selectedTab);
        EXPECT_EQ(registry.find<SettingsPageController>(kSettingPageControllerTag), state.controller);
        EXPECT_FALSE(state.block.get());

        // The keys sit at 0 general, 1 safety, 2 account and 3 about. Positions 1.5 and 1.99 both
        // floor to 1, and only 2.0 reaches account.
        state.controller->setPosition(1.5);
        EXPECT_EQ(state.selectedTab->get(), SettingsTabKey::safety) << "the integer part";
        state.controller->setPosition(1.99);
        EXPECT_EQ(state.selectedTab->get(), SettingsTabKey::safety);
        state.controller->setPosition(2.0);
        EXPECT_EQ(state.selectedTab->get(), SettingsTabKey::account);
        // Four keys make 3 the last index, so 4.0 is the first position out of range and the tab
        // stays as it was.
        state.controller->setPosition(4.0);
        EXPECT_EQ(state.selectedTab->get(), SettingsTabKey::account) << "beyond the list nothing";
        // Floors to -1 and is ignored; rounding towards zero would wrongly select general.
        state.controller->setPosition(-0.5);
        EXPECT_EQ(state.selectedTab->get(), SettingsTabKey::account);

        // This second reference keeps the controller alive after the state is gone, so that
        // disposed() can still be read below.
        controller = state.controller;
        // The handler runs inside the state's destructor, when dispose() emits released(). Both
        // tags must be unregistered by then.
        QObject::connect(controller.get(), &SettingsPageController::released, [&] {
            EXPECT_FALSE(registry.isRegistered<SettingsPageController>(kSettingPageControllerTag));
            EXPECT_FALSE(registry.isRegistered<Rx<SettingsTabKey>>(kSettingPageTabKeyTag));
        });
    }
    EXPECT_TRUE(controller->disposed());
    EXPECT_FALSE(registry.isRegistered<SettingsPageController>(kSettingPageControllerTag));
}

TEST(SettingsPageState, TwoInstancesAreIndependent)
{
    testing::InstanceFixture a;
    a.init("main");
    testing::InstanceFixture b;
    b.init("main");
    EXPECT_EQ(tabKeys(*a.instance).size(), 4u);
    // Set before the second window's list is first asked for, since later changes have no effect
    // on it. The first window already has its list of four.
    b.core.setOption("buildin", "hide-general-settings", "Y");
    EXPECT_EQ(tabKeys(*b.instance).front(), SettingsTabKey::safety);
    EXPECT_EQ(tabKeys(*a.instance).size(), 4u) << "each window keeps its own";
    SettingsPageState first(*a.instance, SettingsTabKey::about);
    EXPECT_FALSE(b.instance->registry().isRegistered<SettingsPageController>(kSettingPageControllerTag));
    SettingsPageState second(*b.instance, SettingsTabKey::about);
    // Without general the second window has safety at index 0 and about at index 2, so this moves
    // it from about to safety. The first window must stay on about.
    second.controller->setPosition(0);
    EXPECT_EQ(first.selectedTab->get(), SettingsTabKey::about);
    EXPECT_EQ(second.selectedTab->get(), SettingsTabKey::safety);
    EXPECT_EQ(a.instance->registry().find<Rx<SettingsTabKey>>(kSettingPageTabKeyTag), first.selectedTab);
}

TEST(SettingsSectionSwitch, EveryKeyHasABodyAndARegisteredOneReplacesIt)
{
    SettingsFixture t;
    t.start();
    // Runs over all keys, offered or not, because the switch must give a body for each. The
    // returned widget has no parent here, so the unique_ptr owns it.
    for (SettingsTabKey key : kAllSettingsTabKeys) {
        std::unique_ptr<QWidget> body(settingsSectionFor(t.instance(), key));
        ASSERT_NE(body, nullptr) << settingsTabKeyName(key);
        EXPECT_EQ(body->objectName().toStdString(), "settingsSection:" + settingsTabKeyName(key));
    }
    std::unique_ptr<QWidget> general(settingsSectionFor(t.instance(), SettingsTabKey::general));
    EXPECT_NE(general->findChild<QWidget*>("settingsCard:Theme"), nullptr);

    // Registered before the page opens, so that the page picks up the replacement. The builder
    // sets no object name; the last check shows that the name is given from outside, to a replaced
    // body as well.
    registerSettingsSection(t.instance(), SettingsTabKey::account, [](UiInstance&) { return new QLabel("account"); });
    auto* page = t.open(SettingsTabKey::account);
    auto* account = page->bodies().currentWidget();
    ASSERT_NE(qobject_cast<QLabel*>(account), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(account)->text(), "account");
    EXPECT_EQ(account->objectName(), "settingsSection:account");
}

TEST(SettingsSectionBodies, EveryKeyHasItsOwnSection)
{
    SettingsFixture t;
    t.start();
    // The owning pointer is a temporary that lives until the end of each check, so the raw pointer
    // given to qobject_cast stays valid for as long as it is used.
    auto sectionOf = [&t](SettingsTabKey key) {
        return std::unique_ptr<QWidget>(settingsSectionFor(t.instance(), key));
    };
    EXPECT_NE(qobject_cast<DisplaySection*>(sectionOf(SettingsTabKey::display).get()), nullptr);
    EXPECT_NE(qobject_cast<NetworkSection*>(sectionOf(SettingsTabKey::network).get()), nullptr);
    EXPECT_NE(qobject_cast<PrinterSection*>(sectionOf(SettingsTabKey::printer).get()), nullptr);
    EXPECT_NE(qobject_cast<AccountSection*>(sectionOf(SettingsTabKey::account).get()), nullptr);
    EXPECT_NE(qobject_cast<AboutSection*>(sectionOf(SettingsTabKey::about).get()), nullptr);
    EXPECT_NE(qobject_cast<GeneralSettings*>(sectionOf(SettingsTabKey::general).get()), nullptr);
    EXPECT_NE(qobject_cast<SecuritySettings*>(sectionOf(SettingsTabKey::safety).get()), nullptr);
}

TEST(SettingsTabs, TheTextForms)
{
    EXPECT_EQ(settingsTabKeyText(SettingsTabKey::safety), "SettingsTabKey.safety");
    EXPECT_EQ(settingsTabLabel(SettingsTabKey::safety), "Security");
    // Names are matched case-sensitively, so "Printer" gives no key. An empty access mode counts
    // as custom, the same as the explicit text.
    EXPECT_EQ(settingsTabKeyFromName("printer"), SettingsTabKey::printer);
    EXPECT_EQ(settingsTabKeyFromName("Printer"), std::nullopt);
    EXPECT_EQ(accessModeText(accessModeOf("view")), "_AccessMode.view");
    EXPECT_EQ(accessModeOf("full"), AccessMode::full);
    EXPECT_EQ(accessModeOf(""), AccessMode::custom);
    EXPECT_EQ(accessModeOf("custom"), AccessMode::custom);
}

} // namespace
} // namespace ui

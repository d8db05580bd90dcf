/*
 * Tests the home pane of the incoming-only and outgoing-only builds in a whole running main
 * window, and the help card rules as a plain function. Classic scripts the core's answers, starts
 * the harness and finds the pane; tests then click, change an answer or move the harness clock,
 * and read the widgets, the core's call log, the host's log or the clipboard. Cards are delivered
 * a turn late and window sizing waits 300 ms, so a test has to settle or advance before it reads
 * either. The rule table needs no window: it fills HelpCardInputs with lambdas and compares the
 * chosen card.
 */
#include "classic_pane.h"
#include "desktop_home_page.h"

#include <animated_rotation_widget.h>
#include <app_harness.h>
#include <clipboard.h>
#include <connect_routing.h>
#include <connection_page.h>
#include <desktop_tab_controller.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <online_status_widget.h>
#include <product_links.h>
#include <release_asset_host.h>
#include <screenshot.h>
#include <settings_page_state.h>
#include <settings_tabs.h>
#include <state_global.h>
#include <translate_options.h>
#include <update_dialog.h>
#include <update_progress.h>
#include <url_opener.h>
#include <window_helpers.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace ui {
namespace {

using testing::AppHarness;

// The last path segment is the version, so a test can append "0" to get the address of a different
// release, 1.6.10.
const std::string kRelease =
    "https://" + std::string(libtarnwick::updater::kReleaseAssetHost) + "/tarnwick/tarnwick/releases/tag/1.6.1";

// The main window of a build variant and its classic pane, the demo profile answering.
struct Classic
{
    // Answers have to be in place before start(), because the pane keeps its build variant in
    // const members set at construction. The script runs after the variant is answered, so it can
    // add to that answer or replace it.
    explicit Classic(const char* variant, std::function<void(AppHarness&)> script = {})
    {
        app.core.answer(variant, true);
        if (script) {
            script(app);
        }
        main = &app.start({});
        app.runUntilIdle();
        // The recording opener goes in before any click, so links a test follows end up in
        // opener->opened.
        setUrlOpener(*main, opener);
        main->window()->show();
        QApplication::setActiveWindow(main->window());
        // The server model's first ticks bring the ID and the one-time password.
        advance(1000);
        // Stays null when the window holds no classic pane, which is why the layout tests assert
        // it before using it.
        pane = main->window()->findChild<ClassicHomePane*>("classicHomePane");
    }

    // Work done in one round can post more for the next, such as a card delivery followed by the
    // deletion of the old card, hence three rounds. Deferred deletes are sent explicitly, since a
    // plain sendPostedEvents() outside an event loop can leave them queued.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            app.run();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Moves the harness clock, then settles, so that what the timers posted is finished before the
    // caller looks.
    void advance(std::int64_t ms)
    {
        app.advance(ms);
        settle();
    }
    // The shown one: a rebuilt card's old widgets go at the next turn of the event loop.
    template <class W = QWidget>
    W* find(const char* name) const
    {
        // Hidden matches are skipped, so a null result means "not on screen", whether the widget
        // is absent or merely invisible. The window must already be shown, or nothing counts as
        // visible.
        for (auto* widget : main->window()->findChildren<W*>(name)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // Sends a real mouse press and release to the widget's centre, which also works for widgets
    // that are not buttons. A failed ASSERT leaves this helper only; the calling test goes on.
    void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Looks the button up by name and triggers it through QPushButton::click(), without mouse
    // events.
    void press(const char* name)
    {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
        settle();
    }
    // Size requests the host has logged so far, oldest first: back() is the latest, and a growing
    // count means a new request.
    std::vector<std::string> setSizes() const { return app.host.logOf("main: setSize"); }
    DesktopHomeState& state() { return main->window()->findChild<DesktopHomePage*>("homePage")->state(); }
    QString tr(const std::string& key) const { return QString::fromStdString(translate(*main, key)); }
    // The section the settings page shows, none while it is closed.
    std::optional<SettingsTabKey> openedSection() const
    {
        // No registry entry for the key means the settings page has not been opened, which is kept
        // apart from any real section.
        auto key = main->registry().find<Rx<SettingsTabKey>>(kSettingPageTabKeyTag);
        return key ? std::optional(key->get()) : std::nullopt;
    }

    // main and pane are borrowed: the instance comes from app and the pane from its window's
    // widget tree, so neither is deleted here.
    AppHarness app;
    UiInstance* main = nullptr;
    ClassicHomePane* pane = nullptr;
    // The default initializer runs before the constructor body, so the opener exists when it is
    // handed over there.
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
};

TEST(ClassicHomePane, IncomingOnlyIsTheLeftPaneAloneWithTheBoardsAndTheStatusLine)
{
    Classic c("isIncomingOnly");
    ASSERT_NE(c.pane, nullptr);
    EXPECT_EQ(c.pane->leftPane()->width(), ClassicHomePane::kIncomingOnlyWidth);
    EXPECT_EQ(c.pane->connectionPage(), nullptr);
    EXPECT_EQ(c.find("classicDivider"), nullptr);
    EXPECT_EQ(c.find<QLabel>("classicTipHeading")->text(), c.tr("Your Desktop"));
    EXPECT_EQ(c.find<QLabel>("classicTipText")->text(), c.tr("desk_tip"));
    EXPECT_EQ(c.pane->idField()->text(), "123 456 789");
    EXPECT_EQ(c.pane->passwordField()->text(), "k7m2qx");
    ASSERT_NE(c.pane->statusLine(), nullptr);
    EXPECT_EQ(c.pane->statusLine()->text()->text(), c.tr("Ready"));
    EXPECT_EQ(c.pane->settingsIcon(), nullptr);
    EXPECT_EQ(c.find("classicPowered"), nullptr) << "not a custom client";
    EXPECT_EQ(c.find("homeConnectionPanel"), nullptr) << "not the three columns";
}

TEST(ClassicHomePane, OutgoingOnlyIsADividerAndTheConnectionPageWithoutTheBoards)
{
    // Input monitoring is the denied permission because its card still applies to an outgoing-only
    // build, whereas the screen recording card does not.
    Classic c("isOutgoingOnly", [](AppHarness& app) { app.core.answer("mainIsCanInputMonitoring", false); });
    ASSERT_NE(c.pane, nullptr);
    EXPECT_EQ(c.pane->leftPane()->width(), ClassicHomePane::kLeftWidth);
    ASSERT_NE(c.find("classicDivider"), nullptr);
    EXPECT_EQ(c.find("classicDivider")->width(), 1);
    ASSERT_NE(c.pane->connectionPage(), nullptr);
    EXPECT_GT(c.pane->connectionPage()->width(), 0);
    EXPECT_EQ(c.pane->idField(), nullptr);
    EXPECT_EQ(c.pane->passwordField(), nullptr);
    EXPECT_EQ(c.find("classicTipHeading"), nullptr);
    EXPECT_EQ(c.find<QLabel>("classicTipText")->text(), c.tr("outgoing_only_desk_tip"));
    EXPECT_EQ(c.pane->statusLine(), nullptr);
    EXPECT_EQ(c.pane->helpCard(), HelpCard::inputMonitoring) << "still the input-monitoring card";

    ASSERT_NE(c.pane->settingsIcon(), nullptr);
    EXPECT_EQ(c.pane->settingsIcon()->x(), 12);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a pane 600 high,
    // an icon whose bottom() is 593 leaves 600 - 593 - 1 = 6 rows free.
    EXPECT_EQ(c.pane->leftPane()->height() - c.pane->settingsIcon()->geometry().bottom() - 1, 6);
    EXPECT_EQ(c.openedSection(), std::nullopt);
    c.click(c.pane->settingsIcon());
    c.advance(100);
    // front() on an empty list is undefined, so the list is asserted first. The icon leads to the
    // first available section, not to a fixed one.
    ASSERT_FALSE(tabKeys(*c.main).empty());
    EXPECT_EQ(c.openedSection(), tabKeys(*c.main).front());
}

TEST(ClassicHomePane, ACustomClientShowsTheAttributionLine)
{
    Classic c("isIncomingOnly", [](AppHarness& app) { app.core.answer("isCustomClient", true); });
    EXPECT_NE(c.find("classicPowered"), nullptr);
}

TEST(PasswordBoard, TheOneTimePasswordTable)
{
    struct Case
    {
        const char* approveMode;
        const char* verification;
        bool showOneTime;
    };
    // The one-time password is hidden when approval is by click or when only the permanent
    // password is accepted; either is enough. Empty options count as showing it. In the "click"
    // with "use-temporary-password" row the approval mode alone hides it.
    const Case cases[] = {
        {"", "use-temporary-password", true},
        {"password", "use-both-passwords", true},
        {"", "", true},
        {"click", "use-temporary-password", false},
        {"", "use-permanent-password", false},
        {"click", "use-permanent-password", false},
    };
    for (const auto& k : cases) {
        // Options are set before the start and every row gets a fresh app, so no row sees the
        // options or clipboard of the one before.
        Classic c("isIncomingOnly", [&](AppHarness& app) {
            app.core.setOption("main", "approve-mode", k.approveMode);
            app.core.setOption("main", "verification-method", k.verification);
        });
        const std::string label = std::string(k.approveMode) + "/" + k.verification;
        EXPECT_EQ(c.pane->passwordField()->text(), k.showOneTime ? "k7m2qx" : "-") << label;
        EXPECT_EQ(c.pane->refreshButton()->isVisible(), k.showOneTime) << label;
        // A known text goes in first, so a double click that must copy nothing can be told from
        // one that copies "-".
        clipboard(*c.main).setText("before");
        QTest::mouseDClick(c.pane->passwordField(), Qt::LeftButton);
        c.settle();
        EXPECT_EQ(clipboard(*c.main).text(), k.showOneTime ? "k7m2qx" : "before") << label;
    }
}

TEST(PasswordBoard, RefreshTurnsAndAsksForANewPassword)
{
    Classic c("isIncomingOnly");
    // The accessor returns a plain QWidget, and this cast is unchecked: it holds as long as the
    // pane builds the button as an AnimatedRotationWidget.
    auto* refresh = static_cast<AnimatedRotationWidget*>(c.pane->refreshButton());
    EXPECT_EQ(refresh->toolTip(), c.tr("Refresh Password"));
    c.click(refresh);
    EXPECT_EQ(refresh->turns(), 1.0);
    EXPECT_EQ(c.app.core.callCount("mainUpdateTemporaryPassword"), 1u);
    // Turns add up and do not start over, so the second click ends at 2.0; the call count is
    // cumulative in the same way.
    c.click(refresh);
    EXPECT_EQ(refresh->turns(), 2.0);
    EXPECT_EQ(c.app.core.callCount("mainUpdateTemporaryPassword"), 2u);
}

TEST(PasswordBoard, EditOpensSecurityUnlessSettingsAreDisabled)
{
    {
        // The inner block ends this app before the second one starts.
        Classic c("isIncomingOnly");
        ASSERT_NE(c.pane->editButton(), nullptr);
        EXPECT_EQ(c.pane->editButton()->toolTip(), c.tr("Change Password"));
        c.click(c.pane->editButton());
        c.advance(100);
        EXPECT_EQ(c.openedSection(), SettingsTabKey::safety);
    }
    // With settings disabled the button is not created at all, so the accessor gives null and not
    // a hidden widget.
    Classic c("isIncomingOnly", [](AppHarness& app) { app.core.answer("isDisableSettings", true); });
    EXPECT_EQ(c.pane->editButton(), nullptr);
}

TEST(PasswordBoard, ADoubleClickCopiesTheIdWithItsBlanks)
{
    Classic c("isIncomingOnly");
    QTest::mouseDClick(c.pane->idField(), Qt::LeftButton);
    c.settle();
    EXPECT_EQ(clipboard(*c.main).text(), "123 456 789");
}

// Every input of the rules at the value that shows no card; each case changes some.
HelpCardInputs granted()
{
    // Each probe gets a function because calling an empty std::function throws. Flags and strings
    // keep their defaults: no update address, no error, neither build variant.
    HelpCardInputs in;
    in.uriPrefix = [] { return std::string("tarnwick://"); };
    in.canScreenRecording = [] { return true; };
    in.processTrusted = [] { return true; };
    in.canInputMonitoring = [] { return true; };
    in.installed = [] { return true; };
    in.daemonInstalled = [] { return true; };
    return in;
}

TEST(HelpCards, TheRuleTable)
{
    struct Case
    {
        const char* name;
        std::function<void(HelpCardInputs&)> change;
        HelpCard card;
    };
    // Sets only the address; with the stock prefix from granted() that is enough for the update
    // card, and the rows below then take one condition away.
    auto update = [](HelpCardInputs& in) { in.updateUrl = "https://varno.example/tag/2.0"; };
    const Case cases[] = {
        {"nothing missing", [](auto&) {}, HelpCard::none},
        {"nothing missing, incoming-only", [](auto& in) { in.incomingOnly = true; }, HelpCard::quit},
        {"an update", update, HelpCard::update},
        {"an update, custom client",
         [&](auto& in) {
             update(in);
             in.customClient = true;
         },
         HelpCard::none},
        {"an update, card closed",
         [&](auto& in) {
             update(in);
             in.updateCardClosed = true;
         },
         HelpCard::none},
        {"an update, stock prefix missing",
         [&](auto& in) {
             // The address is still set, but a prefix other than the stock one rules the update
             // card out, just as a custom client does.
             update(in);
             in.uriPrefix = [] { return std::string("varno://"); };
         },
         HelpCard::none},
        {"an update over an error",
         [&](auto& in) {
             update(in);
             in.lastError = "boom";
         },
         HelpCard::update},
        {"an error over permissions and daemon",
         [](auto& in) {
             // Three rules would match here, and the error comes first.
             in.lastError = "boom";
             in.canScreenRecording = [] { return false; };
             in.daemonInstalled = [] { return false; };
         },
         HelpCard::error},
        {"screen recording", [](auto& in) { in.canScreenRecording = [] { return false; }; }, HelpCard::screenRecording},
        {"screen recording, outgoing-only",
         [](auto& in) {
             // Outgoing-only skips the screen recording rule, and since everything else is granted
             // no later rule matches either.
             in.outgoingOnly = true;
             in.canScreenRecording = [] { return false; };
         },
         HelpCard::none},
        {"accessibility", [](auto& in) { in.processTrusted = [] { return false; }; }, HelpCard::accessibility},
        {"input monitoring, outgoing-only",
         [](auto& in) {
             in.outgoingOnly = true;
             in.canInputMonitoring = [] { return false; };
         },
         HelpCard::inputMonitoring},
        {"daemon", [](auto& in) { in.daemonInstalled = [] { return false; }; }, HelpCard::installDaemon},
        {"daemon, not installed",
         [](auto& in) {
             // A missing daemon matters only on an installed program; the next row shows that a
             // deliberately stopped service silences the card too.
             in.installed = [] { return false; };
             in.daemonInstalled = [] { return false; };
         },
         HelpCard::none},
        {"daemon, service stopped",
         [](auto& in) {
             in.stopService = true;
             in.daemonInstalled = [] { return false; };
         },
         HelpCard::none},
        {"hidden cards leave the daemon's",
         [](auto& in) {
             in.hideHelpCards = true;
             in.daemonInstalled = [] { return false; };
         },
         HelpCard::installDaemon},
        {"hidden cards: no update",
         [&](auto& in) {
             update(in);
             in.hideHelpCards = true;
         },
         HelpCard::none},
        {"hidden cards: the error hides what follows",
         [](auto& in) {
             // Hiding blanks the error card but does not skip its rule: the error still matches
             // first and ends the search with none, so the daemon card, which hiding would spare,
             // is not reached.
             in.hideHelpCards = true;
             in.lastError = "boom";
             in.daemonInstalled = [] { return false; };
         },
         HelpCard::none},
        {"hidden cards: Quit stays",
         [](auto& in) {
             // Quit is the last rule of the incoming-only build and is not affected by hiding.
             in.hideHelpCards = true;
             in.incomingOnly = true;
         },
         HelpCard::quit},
    };
    for (const auto& c : cases) {
        // Each row changes its own copy, so changes do not carry over. The casts make a failure
        // print enumerator numbers, such as 7 for quit.
        HelpCardInputs in = granted();
        c.change(in);
        EXPECT_EQ(int(chooseHelpCard(in)), int(c.card)) << c.name;
    }
}

TEST(HelpCards, TheCoreIsAskedOnlyUpToTheRuleThatApplies)
{
    HelpCardInputs in = granted();
    std::vector<std::string> asked;
    // Both probes record that they were called. Screen recording answers false and settles the
    // choice, so "daemon" must not appear in the log.
    in.canScreenRecording = [&] {
        asked.push_back("screen");
        return false;
    };
    in.daemonInstalled = [&] {
        asked.push_back("daemon");
        return true;
    };
    EXPECT_EQ(chooseHelpCard(in), HelpCard::screenRecording);
    EXPECT_EQ(asked, std::vector<std::string>{"screen"});
}

TEST(HelpCards, TheUpdateCardUpdatesWhenInstalledAndStaysClosed)
{
    Classic c("isIncomingOnly", [](AppHarness& app) {
        app.core.answer("mainUriPrefixSync", "tarnwick://");
        app.core.answer("mainIsInstalled", true);
        app.core.answer("mainGetNewVersion", "1.6.1");
        app.core.answer("mainGetCommonSync", "tarnwick-1.6.1-x86_64.dmg");
    });
    EXPECT_EQ(c.pane->helpCard(), HelpCard::update) << "the demo's update check found one";
    // A new address clears the card at once and schedules another, so the card reads none until
    // the next turn.
    stateGlobal(*c.main).updateUrl.set(kRelease);
    EXPECT_EQ(c.pane->helpCard(), HelpCard::none) << "delivered a turn later";
    c.settle();
    ASSERT_EQ(c.pane->helpCard(), HelpCard::update);
    EXPECT_EQ(c.find<QLabel>("helpCardTitle")->text(), c.tr("Status"));
    EXPECT_EQ(c.find<QLabel>("helpCardText")->text(), c.tr("new-version-of-{Varno}-tip") + " (1.6.1).");
    c.press("helpCardHelp");
    EXPECT_EQ(c.opener->opened, std::vector<std::string>{std::string(product_links::kReleaseNotes) + "1.6.1"});
    c.click(c.find("helpCardButton"));
    // The count covers the whole run, so 1 also shows that building the card had not asked for the
    // file name.
    EXPECT_EQ(c.app.core.callCount("mainGetCommonSync"), 1u) << "handleUpdate asked for the file name";
    EXPECT_NE(c.find<UpdateProgress>("updateProgress"), nullptr);
    globalFFI(*c.main)->dialogManager().dismissAll();
    c.settle();

    c.click(c.find("helpCardClose"));
    c.settle();
    // With the update card closed the rules run on, and as nothing else is missing an
    // incoming-only build ends at Quit.
    EXPECT_EQ(c.pane->helpCard(), HelpCard::quit);
    // The address becomes that of 1.6.10, a real change of value that triggers a new choice; the
    // closed flag still holds the card back.
    stateGlobal(*c.main).updateUrl.set(kRelease + "0");
    c.settle();
    EXPECT_EQ(c.pane->helpCard(), HelpCard::quit) << "closed for the life of the page";
}

TEST(HelpCards, NotInstalledTheUpdateCardDownloadsFromTheDownloadPage)
{
    // Unlike the test before, the installed answer is not scripted, and the button opens a page
    // where it would otherwise start the update.
    Classic c("isOutgoingOnly", [](AppHarness& app) { app.core.answer("mainUriPrefixSync", "tarnwick://"); });
    stateGlobal(*c.main).updateUrl.set(kRelease);
    c.settle();
    ASSERT_EQ(c.pane->helpCard(), HelpCard::update);
    EXPECT_EQ(c.find("helpCardHelp"), nullptr) << "no changelog";
    c.click(c.find("helpCardButton"));
    EXPECT_EQ(c.opener->opened, std::vector<std::string>{product_links::kDownloadPage});
}

TEST(HelpCards, PermissionButtonsAskWithThePromptAndQuitTerminates)
{
    Classic c("isIncomingOnly", [](AppHarness& app) { app.core.answer("mainIsCanScreenRecording", false); });
    ASSERT_EQ(c.pane->helpCard(), HelpCard::screenRecording);
    c.click(c.find("helpCardButton"));
    EXPECT_TRUE(c.state().screenRecordingRequested);
    const auto calls = c.app.core.calls();
    // Plain probing asks the same question, so the log is searched for the call with true, the one
    // that lets the system prompt.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mainIsCanScreenRecording(true)"), calls.end());

    c.app.core.answer("mainIsCanScreenRecording", true);
    // Runs the rules again with the changed answer; the card comes a turn later, so settle() must
    // precede the check.
    c.pane->rebuild();
    c.settle();
    ASSERT_EQ(c.pane->helpCard(), HelpCard::quit);
    c.press("classicQuitButton");
    EXPECT_EQ(c.app.host.logOf("host: terminate").size(), 1u);
}

TEST(IncomingOnlyWindowSize, TheWindowIsTheColumnAndItsFrame)
{
    Classic c("isIncomingOnly");
    // 300 is kWindowSizeDelayMs, so the first sizing is due by now.
    c.advance(300);
    const auto sizes = c.setSizes();
    ASSERT_FALSE(sizes.empty());
    // The stored size is the column alone, and the host is asked for that plus the frame: a width
    // of 280 is requested as 282, and the height grows by 38.
    const auto& column = imcomingOnlyHomeSize(*c.main);
    EXPECT_EQ(column.width, ClassicHomePane::kIncomingOnlyWidth);
    EXPECT_EQ(column.height, c.pane->leftColumn()->sizeHint().height());
    EXPECT_EQ(sizes.back(),
              "main: setSize " + std::to_string(int(column.width) + 2) + "x" + std::to_string(int(column.height) + 38));
    c.pane->updateWindowSize();
    EXPECT_EQ(c.setSizes().size(), sizes.size()) << "an unchanged size sizes nothing";
}

TEST(IncomingOnlyWindowSize, Only300msAfterTheCardWhileHomeIsSelected)
{
    Classic c("isIncomingOnly", [](AppHarness& app) {
        app.core.answer("mainIsInstalled", true);
        app.core.answer("mainIsInstalledDaemon", false);
    });
    // Lets the sizing for the first card finish, so that it is not counted as the one under test.
    c.advance(1000);
    const auto before = c.setSizes().size();
    ASSERT_EQ(c.pane->helpCard(), HelpCard::installDaemon);
    // The card gives way to the Quit button: the column's height changes.
    c.app.core.answer("mainIsInstalledDaemon", true);
    c.pane->rebuild();
    c.settle();
    ASSERT_EQ(c.pane->helpCard(), HelpCard::quit);
    // settle() does not move the clock, so the delay counts from the delivery above: nothing at
    // 299 ms, exactly one request at 300.
    c.advance(299);
    EXPECT_EQ(c.setSizes().size(), before);
    c.advance(1);
    EXPECT_EQ(c.setSizes().size(), before + 1);

    // Another tab selected: no sizing for the next card.
    auto* tabs = mainTabController(*c.main);
    ASSERT_NE(tabs, nullptr);
    TabInfo other;
    other.key = "other";
    other.label = "other";
    other.page = new QLabel("other");
    tabs->add(std::move(other));
    tabs->jumpTo(1);
    // Guards the premise: if the jump had left home selected, the last check would test nothing.
    ASSERT_FALSE(isInHomePage(*c.main));
    c.app.core.answer("mainIsInstalledDaemon", false);
    c.pane->rebuild();
    // Well past the 300 ms delay, so an unchanged count means that sizing was skipped and not just
    // late. The card itself is still delivered.
    c.advance(1000);
    EXPECT_EQ(c.pane->helpCard(), HelpCard::installDaemon);
    EXPECT_EQ(c.setSizes().size(), before + 1);
}

TEST(ClassicHomeScreenshot, TheTwoPanesAndTheUpdateDialog)
{
    {
        // A missing daemon on an installed program puts the install card into the picture. The
        // screenshots are only checked for being taken, not compared with a stored one.
        Classic c("isIncomingOnly", [](AppHarness& app) {
            app.core.answer("mainIsInstalled", true);
            app.core.answer("mainIsInstalledDaemon", false);
        });
        c.advance(1000);
        const WindowSize size = getIncomingOnlyHomeSize(*c.main);
        c.main->window()->resize(int(size.width), int(size.height));
        c.settle();
        ASSERT_EQ(c.pane->helpCard(), HelpCard::installDaemon);
        EXPECT_FALSE(testing::screenshot(*c.main->window(), "classic_home_incoming_only").empty());
    }
    {
        Classic c("isOutgoingOnly");
        c.main->window()->resize(1000, 640);
        auto* page = c.pane->connectionPage();
        page->field().setFocus();
        // The controller is told of the focus directly, besides the field receiving it. The typed
        // "5" must then bring up a visible list, which is asserted before the picture is taken.
        page->controller().onFocusChanged(true);
        c.settle();
        QTest::keyClicks(&page->field(), "5");
        c.settle();
        ASSERT_FALSE(page->suggestions().empty());
        ASSERT_TRUE(page->suggestionList()->isVisible());
        EXPECT_FALSE(testing::screenshot(*c.main->window(), "classic_home_outgoing_only_suggestions").empty());
    }
    Classic c("isOutgoingOnly",
              [](AppHarness& app) { app.core.answer("mainGetCommonSync", "tarnwick-1.6.1-x86_64.dmg"); });
    c.main->window()->resize(900, 600);
    handleUpdate(*c.main, kRelease);
    c.settle();
    // The same core call first gives the file name and later the progress, so its answer may be
    // swapped only after handleUpdate has settled. Then 420 of 1000 puts the download at 42
    // percent in the picture.
    c.app.core.postText("main", R"({"name":"download-new-version","id":"7"})");
    c.app.core.answer("mainGetCommonSync", R"({"total_size":1000,"downloaded_size":420})");
    c.advance(300);
    ASSERT_NE(c.find<UpdateProgress>("updateProgress"), nullptr);
    EXPECT_FALSE(testing::screenshot(*c.main->window(), "update_dialog_downloading").empty());
    // Moves the dialog already open on to its next stage, so the second picture needs no new
    // download.
    isExtracting(*c.main).set(true);
    c.settle();
    EXPECT_FALSE(testing::screenshot(*c.main->window(), "update_dialog_preparing").empty());
}

} // namespace
} // namespace ui

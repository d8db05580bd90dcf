/*
 * Runs the dialog manager against a window fixture with a root overlay and checks tags, orphans,
 * mask clicks, back handling, the loading box and awaited results. Dialogs are shown through a
 * helper that hands back the future and the context, so a test can close a dialog from outside and
 * then look at the outcome. Calls to settle let posted work and deferred deletions run before
 * widgets are counted. The last test builds its own instance and scheduler, because it has to
 * destroy the instance while a coroutine waits.
 */
#include "back_navigation.h"
#include "custom_alert_dialog.h"
#include "dialog_manager.h"

#include <window_fixture.h>

#include <QLabel>
#include <QPushButton>

namespace ui {
namespace {

// A plain dialog view whose context the test keeps, to close or rebuild it.
template <class T>
struct Shown
{
    DialogFuture<T> future;
    // Points into the dialog itself and owns nothing; the builder fills it in.
    DialogContext<T>* context = nullptr;
};

class DialogManagerTest : public testing::WindowFixture
{
protected:
    template <class T = int>
    Shown<T> showPlain(const char* name, std::optional<std::string> tag = std::nullopt, bool clickMaskDismiss = false,
                       bool backDismiss = false)
    {
        DialogContext<T>* context = nullptr;
        // The builder runs inside show, so context is set when show returns. It captures that
        // local by reference and must not run again later, which is why the rebuild test calls
        // show itself.
        auto future = manager.show<T>(
            [&context, name](DialogContext<T>& ctx) -> QWidget* {
                context = &ctx;
                auto* view = new QLabel(name);
                view->setObjectName(name);
                view->setFixedSize(200, 100);
                return view;
            },
            tag, clickMaskDismiss, backDismiss);
        settle();
        return {std::move(future), context};
    }

    QWidget* view(const char* name) { return window()->findChild<QWidget*>(name); }

    // Counts layers of the root overlay alone; a dialog in a page's own overlay is not included.
    std::size_t layerCount() { return rootOverlay(*instance)->layers().size(); }

    // Being a member of the derived fixture, it is destroyed before the window and instance of the
    // base.
    OverlayDialogManager manager{*instance};
};

TEST_F(DialogManagerTest, UntaggedDialogsShareOneCounterWithTheLoadingBox)
{
    showPlain("a");
    showPlain("b");
    // "a" and "b" took 0 and 1, so the loading box gets 2 from the same counter.
    EXPECT_EQ(manager.showLoading("Connecting..."), "2");
    showPlain("c");
    EXPECT_EQ(manager.tags(), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(manager.tagCounter(), 4);
    showPlain("d", "fixed");
    EXPECT_EQ(manager.tagCounter(), 4) << "a given tag takes no number";
    EXPECT_TRUE(manager.existing("fixed"));
}

TEST_F(DialogManagerTest, ShowWithoutOverlayFailsAndChangesNothing)
{
    testing::FakeHost otherHost{*scheduler};
    // No root overlay is installed for this instance, so show finds none and returns before it
    // draws a tag, stores a dialog or runs the builder.
    UiInstance bare(otherHost, scheduler);
    OverlayDialogManager without(bare);
    auto future = without.show<int>([](DialogContext<int>&) { return new QLabel("never"); });
    ASSERT_TRUE(future.done());
    // A failed future is done from the start, so its outcome can be read without running the
    // scheduler.
    auto outcome = *future.peek();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().text,
              "[OverlayDialogManager] Failed to show dialog, _overlayState is null, call [setOverlayState] first");
    EXPECT_EQ(without.tagCounter(), 0);
    EXPECT_TRUE(without.tags().empty());
    EXPECT_EQ(backInterceptors(bare).size(), 0u);
}

TEST_F(DialogManagerTest, ADisplacedDialogStaysOnScreenAsAnOrphan)
{
    auto first = showPlain("first", "t");
    auto second = showPlain("second", "t");
    EXPECT_TRUE(view("first")->isVisible()) << "both on screen";
    EXPECT_TRUE(view("second")->isVisible());
    EXPECT_EQ(manager.tags(), std::vector<std::string>{"t"});
    EXPECT_EQ(manager.orphanCount(), 1u);

    first.context->close(7);
    settle();
    EXPECT_EQ(view("first"), nullptr);
    // The first star opens the optional from peek, the second the successful result; what remains
    // is the dialog's own optional value, here 7.
    EXPECT_EQ(**first.future.peek(), std::optional<int>(7));
    EXPECT_TRUE(manager.existing("t")) << "closing the orphan keeps the newer entry";
    EXPECT_TRUE(backInterceptors(*instance).contains("t")) << "and the newer dialog's back interceptor";
    EXPECT_EQ(manager.orphanCount(), 0u);

    // Displaces "second", so dismissAll meets one stored dialog and one orphan under the same tag.
    auto third = showPlain("third", "t");
    manager.dismissAll();
    settle();
    EXPECT_EQ(**second.future.peek(), std::nullopt);
    EXPECT_EQ(**third.future.peek(), std::nullopt) << "dismissAll completes orphans too";
    EXPECT_EQ(layerCount(), 0u);
    EXPECT_EQ(manager.orphanCount(), 0u);
    EXPECT_EQ(backInterceptors(*instance).size(), 0u);
}

TEST_F(DialogManagerTest, PointerUpOnTheMaskClosesOnlyWithClickMaskDismiss)
{
    auto kept = showPlain("kept");
    // The view is 200 by 100, centred, and the layer has margins of 24, so (5, 5) falls on the
    // mask.
    clickAt(window(), {5, 5});
    EXPECT_FALSE(kept.future.done()) << "clickMaskDismiss off";
    manager.dismissAll();
    settle();

    auto dismissable = showPlain("dismissable", std::nullopt, true);
    clickCentre(view("dismissable"));
    EXPECT_FALSE(dismissable.future.done()) << "a pointer-up inside never closes";
    clickAt(window(), {5, 5});
    ASSERT_TRUE(dismissable.future.done());
    EXPECT_EQ(**dismissable.future.peek(), std::nullopt);
    // "kept" took tag 0, and dismissAll does not reset the counter, so this dialog had tag 1.
    EXPECT_FALSE(manager.existing("1"));
}

TEST_F(DialogManagerTest, BackIsSwallowedWhileOpenAndClosesOnlyWithBackDismiss)
{
    auto plain = showPlain("plain");
    // True means the request was consumed, although this dialog has no close action for it.
    EXPECT_TRUE(backInterceptors(*instance).handleBack());
    EXPECT_FALSE(plain.future.done());

    auto top = showPlain("top", std::nullopt, false, true);
    EXPECT_TRUE(backInterceptors(*instance).handleBack());
    EXPECT_TRUE(top.future.done()) << "the newest dialog hears back first";
    EXPECT_FALSE(plain.future.done());

    // The plain dialog is 0, the first number drawn; the one on top has closed already.
    manager.dismissByTag("0");
    EXPECT_TRUE(plain.future.done());
    EXPECT_FALSE(backInterceptors(*instance).handleBack()) << "no dialog: back reaches the page";
}

TEST_F(DialogManagerTest, LoadingCancelDismissesAllThenRunsOnCancel)
{
    auto other = showPlain("other");
    std::vector<std::string> seen;
    // The callback records whether the other dialog was complete at the moment it ran, which pins
    // the order and not just the end state.
    manager.showLoading("Waiting", [&] { seen.push_back(other.future.done() ? "after dismissAll" : "too early"); });
    settle();
    auto* text = window()->findChild<QLabel*>("loadingText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Waiting");
    EXPECT_EQ(text->font().pixelSize(), 15);
    clickCentre(window()->findChild<QPushButton*>("dialogButton:Cancel"));
    EXPECT_EQ(seen, std::vector<std::string>{"after dismissAll"});
    EXPECT_TRUE(manager.tags().empty());

    manager.showLoading("Waiting", [&] { seen.push_back("esc"); });
    settle();
    QTest::keyClick(window()->focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(seen.back(), "esc") << "Esc cancels through the frame's onCancel";
    EXPECT_EQ(layerCount(), 0u);
}

TEST_F(DialogManagerTest, APageOverlayHoldsItsDialogsAndFallsBackToTheRoot)
{
    auto* page = new QWidget(window());
    page->setGeometry(100, 100, 400, 300);
    page->show();
    auto* pageOverlay = new OverlayHost(page);
    // From here the manager's dialogs go to the page's overlay, so the root is expected to stay
    // without layers.
    manager.overlayKeyState().bind(pageOverlay);
    showPlain("inPage");
    EXPECT_TRUE(pageOverlay->isAncestorOf(view("inPage")));
    EXPECT_EQ(layerCount(), 0u);

    manager.dismissAll();
    // Deletes the overlay along with its parent page. Nothing is bound anew, so the next show has
    // to find the root by itself.
    delete page;
    showPlain("inRoot");
    EXPECT_TRUE(rootOverlay(*instance)->isAncestorOf(view("inRoot"))) << "the page's overlay is gone";
}

TEST_F(DialogManagerTest, EmptyDismissAllDoesNothing)
{
    manager.dismissAll();
    // An unknown tag returns early, before a dialog or an interceptor is touched.
    manager.dismissByTag("nothing");
    EXPECT_TRUE(manager.tags().empty());
    EXPECT_EQ(manager.tagCounter(), 0);
    EXPECT_EQ(layerCount(), 0u);
}

TEST_F(DialogManagerTest, AwaitedResultCompletesOnceAsALaterTask)
{
    // The outer optional tells whether the coroutine has resumed, the inner one whether the dialog
    // gave a value.
    std::optional<std::optional<std::string>> got;
    auto shown = showPlain<std::string>("ask");
    // The future is copied into the coroutine frame and shares its state with the one in shown;
    // out refers to the test's local, which outlives the wait.
    instance->spawn([](DialogFuture<std::string> f, auto& out) -> Task<void> {
        auto outcome = co_await f;
        out = *outcome;
    }(shown.future, got));
    // Completing only posts the resume to the scheduler, so got must still be empty on the next
    // line.
    shown.context->close("yes");
    EXPECT_FALSE(got) << "the waiting task resumes as a later task";
    shown.context->close("again");
    settle();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::optional<std::string>("yes")) << "a second completion does nothing";
}

TEST_F(DialogManagerTest, RebuildSwapsTheViewAndKeepsTheDialog)
{
    int builds = 0;
    DialogContext<int>* context = nullptr;
    auto future = manager.show<int>([&](DialogContext<int>& ctx) -> QWidget* {
        context = &ctx;
        // Each build makes a new label with its own number, so the text shows which build is on
        // screen.
        return new QLabel(QString("build %1").arg(++builds));
    });
    settle();
    context->rebuild();
    settle();
    EXPECT_EQ(builds, 2);
    auto* entry = window()->findChild<DialogEntry*>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(entry->view())->text(), "build 2");
    // The first label was only marked for deletion by the swap; settle has freed it, so one is
    // left.
    EXPECT_EQ(window()->findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(context->tag(), "0");
}

TEST_F(DialogManagerTest, MaskIsDarkerInTheDarkTheme)
{
    showPlain("light");
    MyTheme::currentMode(*instance).set(ThemeMode::dark);
    showPlain("dark");
    auto entries = window()->findChildren<DialogEntry*>();
    ASSERT_EQ(entries.size(), 2);
    // The first dialog keeps its light mask of alpha 30 although the theme is dark by now; the
    // second was made after the switch and has 114.
    EXPECT_EQ(entries[0]->mask(), QColor(0, 0, 0, int(0.12 * 255)));
    EXPECT_EQ(entries[1]->mask(), QColor(0, 0, 0, int(0.45 * 255)));
}

TEST_F(DialogManagerTest, MobileBarHideWithoutEntryChangesNothing)
{
    manager.mobileActionsVisible.set(true);
    // Without an entry the method returns before it writes the option or sets the flag.
    manager.hideMobileActionsOverlay();
    EXPECT_TRUE(manager.mobileActionsVisible.get()) << "not even the flag";

    auto* bar = new QWidget();
    rootOverlay(*instance)->insert(bar, QPointF(0, 0));
    manager.mobileActionsOverlayEntry = bar;
    // False skips the write to the core; the flag is cleared all the same.
    manager.hideMobileActionsOverlay(false);
    settle();
    EXPECT_FALSE(manager.mobileActionsVisible.get());
    EXPECT_EQ(manager.mobileActionsOverlayEntry, nullptr);
    EXPECT_EQ(layerCount(), 0u);
}

TEST(DialogManagerLifetime, AnInstanceDestroyedWithAnAwaitedDialogLeaksNothing)
{
    auto scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host{*scheduler};
    auto instance = std::make_unique<UiInstance>(host, scheduler);
    installRootOverlay(*instance);
    auto manager = std::make_shared<OverlayDialogManager>(*instance);
    instance->registry().put<OverlayDialogManager>("", manager, true);
    // Leaves the registry as the manager's owner, so the manager goes down with the instance.
    manager.reset();
    auto frameGone = std::make_shared<bool>(false);
    // Marks the coroutine frame's end; moved-from copies mark nothing.
    struct Flag
    {
        explicit Flag(std::shared_ptr<bool> g)
            : gone(std::move(g))
        {}
        // Takes the pointer out of the source, so a moved-from Flag is destroyed without a mark
        // and only the last holder, inside the coroutine frame, sets it.
        Flag(Flag&& other) noexcept
            : gone(std::move(other.gone))
        {}
        ~Flag()
        {
            if (gone) {
                *gone = true;
            }
        }
        std::shared_ptr<bool> gone;
    };
    auto future = instance->registry().find<OverlayDialogManager>()->show<int>(
        [](DialogContext<int>&) { return new QLabel("open"); });
    bool resumed = false;
    instance->spawn([](DialogFuture<int> f, Flag flag, bool& resumed) -> Task<void> {
        (void)flag;
        (void)co_await f;
        resumed = true;
    }(future, Flag{frameGone}, resumed));
    // Brings the coroutine to its wait; the dialog is open, so the frame must still exist.
    scheduler->runUntilIdle();
    EXPECT_FALSE(*frameGone);
    // Destroys the waiting frame. Its awaiter marks the waiter dead, so a resume posted for it
    // would do nothing.
    instance.reset();
    // Runs whatever is still queued, to show that nothing resumes the destroyed frame.
    scheduler->runUntilIdle();
    EXPECT_TRUE(*frameGone) << "the waiting frame died with its instance";
    EXPECT_FALSE(resumed);
}

} // namespace
} // namespace ui

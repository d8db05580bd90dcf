/*
 * Takes the connection page controller through its life on a fake host: what it registers at the
 * start, how the last remote ID meets typed text, what focus and window events do, and what is
 * left after teardown. Several tests run the scheduler by hand, so they can look at the state
 * before the queued work runs. The test core counts its calls, which shows both that a call was
 * made and that one was held back.
 */
#include "connection_page_controller.h"

#include <app_harness.h>
#include <control.h>
#include <fake_host.h>
#include <state_global.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>

namespace ui {
namespace {

// init() has to come first, as the constructor and deliver() both use the instance. deliver()
// hands a window event to the listeners as the host would.
struct Page : testing::InstanceFixture
{
    Page()
    {
        init();
        (void)instance->mainWindowControl();
    }
    void deliver(host::WindowEvent event) { testing::windowEvents(instance->window()).deliver(event); }
};

TEST(ConnectionPageLifecycle, StartRegistersTheFieldsAndListens)
{
    Page p;
    ConnectionPageController page(*p.instance);
    Peer known;
    known.id = "1";
    page.loader().peers = {known};
    // The message names "1", the id of the one peer put into the loader above, so its online flag
    // shows that the answer reached this loader.
    p.core.postText("main", R"({"name":"callback_query_onlines","onlines":"1","offlines":""})");
    p.scheduler->runPending();
    EXPECT_TRUE(page.loader().peers[0].online) << "init subscribed the loader to the online answers";
    auto id = p.instance->registry().find<IDTextEditingController>();
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(&id->edit(), &page.idField());
    EXPECT_EQ(p.instance->registry().find<QLineEdit>(ConnectionPageController::kAutocompleteTag).get(),
              &page.autocompleteField());
    EXPECT_EQ(p.core.callCount("mainGetLastRemoteId"), 0u) << "not before the first frame";
    // Pending work has already run once without the fetch; only showing the window brings the
    // first frame it waits for.
    p.instance->window()->show();
    p.scheduler->runPending();
    EXPECT_EQ(p.core.callCount("mainGetLastRemoteId"), 1u);
}

TEST(ConnectionPageLifecycle, TheLastRemoteIdReplacesTypedTextUnlessEqual)
{
    struct Case
    {
        QString typed;
        QString want;
        int rebuilds;
    };
    // The core answers 123456789. An empty field and "555" differ from it, so the ID goes in,
    // grouped, with one rebuild. The last two are equal to it once trimmed, so they stay as typed,
    // uneven spacing included, without a rebuild.
    for (const auto& c : std::vector<Case>{{"", "123 456 789", 1},
                                           {"555", "123 456 789", 1},
                                           {"123 456789", "123 456789", 0},
                                           {"123456789", "123456789", 0}}) {
        Page p;
        const auto symbol = standin_core::symbolOf("mainGetLastRemoteId");
        // Holds the reply back, so that text can be typed between the request and its answer. It
        // has to be set before the first frame sends the request.
        standin_core::setReplyMode(symbol, standin_core::ReplyMode::Manual);
        ConnectionPageController page(*p.instance);
        int rebuilds = 0;
        page.rebuild = [&rebuilds] { ++rebuilds; };
        p.instance->window()->show();
        p.scheduler->runPending();
        const auto held = standin_core::heldPorts(symbol);
        ASSERT_EQ(held.size(), 1u);
        // Typed only now: the controller asks for the last ID only if the field is empty at
        // construction, and the one held port shows that the request is out.
        page.idField().setText(c.typed);
        standin_core::postValue(held[0], standin_core::CoreValue::text("123456789"));
        p.scheduler->runUntilIdle();
        EXPECT_EQ(page.idField().text(), c.want) << c.typed.toStdString();
        EXPECT_EQ(rebuilds, c.rebuilds) << c.typed.toStdString();
    }
}

TEST(ConnectionPageLifecycle, FocusLoadsPeersOnceAndSelectsTheAutocompleteText)
{
    Page p;
    ConnectionPageController page(*p.instance);
    int merges = 0;
    // The loader's callback ends in rebuild, so this counts finished loads. The window is not
    // shown here, so the last remote ID cannot add to the count.
    page.rebuild = [&merges] { ++merges; };
    page.autocompleteField().setText("anna");
    QFocusEvent in(QEvent::FocusIn);
    // Sent straight to the field, the event passes the controller's filter without the window
    // having to be shown or active.
    QApplication::sendEvent(&page.idField(), &in);
    EXPECT_TRUE(page.fieldHasFocus.get());
    EXPECT_EQ(page.autocompleteField().selectedText(), "anna");
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&page.idField(), &out);
    EXPECT_FALSE(page.fieldHasFocus.get());
    // Clears the first selection, so that the check below can only pass through the second gain.
    page.autocompleteField().deselect();
    QApplication::sendEvent(&page.idField(), &in);
    EXPECT_EQ(page.autocompleteField().selectedText(), "anna") << "every gain selects";
    EXPECT_TRUE(page.loader().loaded);
    EXPECT_EQ(merges, 1) << "only the first gain loads";
}

TEST(ConnectionPageLifecycle, WindowEvents)
{
    Page p;
    ConnectionPageController page(*p.instance);
    auto& global = stateGlobal(*p.instance);
    p.deliver(host::WindowEvent::EnterFullScreen);
    EXPECT_EQ(global.resizeEdgeSize.get(), 0);
    p.deliver(host::WindowEvent::LeaveFullScreen);
    // 5 is the edge of a window that is not maximised; with isMaximized set, the same event gives
    // 0 further down.
    EXPECT_EQ(global.resizeEdgeSize.get(), 5);
    global.isMaximized.set(true);
    p.deliver(host::WindowEvent::EnterFullScreen);
    p.deliver(host::WindowEvent::LeaveFullScreen);
    EXPECT_EQ(global.resizeEdgeSize.get(), 0) << "maximised";
    // An event the controller has no case for, so the edge size stays as it was.
    p.deliver(host::WindowEvent::Focus);
    EXPECT_EQ(global.resizeEdgeSize.get(), 0);
    p.deliver(host::WindowEvent::Close);
    // The close event only spawns the call; the pending work is run before the calls are counted.
    p.scheduler->runPending();
    EXPECT_EQ(p.core.callCount("mainOnMainWindowClose"), 1u);
}

TEST(ConnectionPageLifecycle, TearDownRemovesItsRegistrations)
{
    Page p;
    auto page = std::make_unique<ConnectionPageController>(*p.instance);
    page.reset();
    EXPECT_FALSE(p.instance->registry().isRegistered<IDTextEditingController>());
    EXPECT_FALSE(p.instance->registry().isRegistered<QLineEdit>(ConnectionPageController::kAutocompleteTag));
    // Both triggers come after the page is gone: the close event must find no listener, and the
    // first frame runs the waiting lambda, which finds the alive flag false and spawns nothing.
    p.deliver(host::WindowEvent::Close);
    p.instance->window()->show();
    p.scheduler->runUntilIdle();
    EXPECT_EQ(p.core.callCount("mainOnMainWindowClose"), 0u) << "no longer listening";
    EXPECT_EQ(p.core.callCount("mainGetLastRemoteId"), 0u) << "nor filling the field";

    // A field registered by another view since stays.
    auto first = std::make_unique<ConnectionPageController>(*p.instance);
    ConnectionPageController second(*p.instance);
    // The second page has put its own entries under the same keys, so the first one's destructor
    // finds that they are not its own and has to leave them.
    first.reset();
    EXPECT_EQ(&p.instance->registry().find<IDTextEditingController>()->edit(), &second.idField());
}

} // namespace
} // namespace ui

/*
 * Drives the connection-manager window from start to end through an application harness. The Cm
 * fixture starts it with "--cm", posts events as JSON and settles after each one; the tests then
 * read the shown card, the core's recorded calls and the host's log. The first scenario ends with
 * the host terminating, the second with a file transfer that keeps the window open.
 */
#include "approval_card.h"
#include "connection_card.h"
#include "controlled_panel.h"
#include "desktop_server_page.h"
#include "disconnected_card.h"

#include <app_harness.h>
#include <ffi.h>
#include <log_capture.h>
#include <testing/cm_fixture.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

namespace ui::cm {
namespace {

using Json = nlohmann::ordered_json;

// The connection-manager window as "--cm" starts it, fed by the stand-in core's events.
struct Cm
{
    Cm()
    {
        instance = &app.start({"--cm"});
        settle();
        auto* widget = instance->window()->findChild<QWidget*>("DesktopServerPage");
        // Stays null when the widget is missing or of another class; both tests assert it before
        // going on.
        page = dynamic_cast<DesktopServerPage*>(widget);
    }
    void settle()
    {
        // Each queue can feed the others, hence the repeated rounds. Deferred deletions are sent
        // by hand because processEvents() does not deliver them here, and the final run() takes up
        // whatever the last round left in the harness.
        for (int i = 0; i < 4; ++i) {
            app.run();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        app.run();
    }
    void advance(std::int64_t ms)
    {
        app.advance(ms);
        settle();
    }
    void post(const Json& event)
    {
        app.core.postText("cm", event.dump());
        settle();
    }
    template <class Card>
    Card* shown()
    {
        auto* card = page ? page->manager()->card() : nullptr;
        // Null when no card is shown and also when the card is of another class, so asserting the
        // result checks the kind of card too.
        return card ? dynamic_cast<Card*>(card->card()) : nullptr;
    }
    // "Allow control" with the core's click time more than 120 ms before the press.
    void allow()
    {
        app.core.answer("cmGetClickTime", double(app.scheduler->epochMs() - 1000));
        auto* card = shown<ApprovalCard>();
        // A failed assertion leaves allow() only; the calling test goes on to its own checks.
        ASSERT_TRUE(card);
        card->allowButton().click();
        advance(200);
    }
    std::size_t count(const std::string& prefix) const { return app.host.logOf(prefix).size(); }

    testing::AppHarness app;
    UiInstance* instance = nullptr;
    DesktopServerPage* page = nullptr;
};

Json fileClient(int id)
{
    return testing::CmFixture::clientJson(id, "555666777", {{"is_file_transfer", true}, {"name", "office-laptop"}});
}

TEST(CmWindowEndToEnd, ApprovalDockPanelChatEndedAndTheHostEnds)
{
    testing::LogCapture logs;
    Cm cm;
    ASSERT_TRUE(cm.page);
    ASSERT_TRUE(cm.shown<ApprovalCard>()) << "the demo's client waits for approval";
    cm.allow();
    EXPECT_EQ(cm.app.core.callsOf({"cmLoginRes"}), std::vector<std::string>{"cmLoginRes(1, true)"});
    ASSERT_TRUE(cm.shown<ControlledPanel>());

    // No pointer answer: docked once armed; a chat message brings it back.
    cm.advance(6000);
    ASSERT_TRUE(cm.shown<ControlledPanel>()->docked());
    EXPECT_FALSE(logs.mentions("cmCheckClientsLength failed")) << "the demo's client count is in step";
    cm.post({{"name", "chat_server_mode"}, {"id", "1"}, {"text", "hello"}});
    EXPECT_FALSE(cm.shown<ControlledPanel>()->docked());

    cm.post({{"name", "on_client_remove"}, {"id", "1"}, {"close", "false"}});
    ASSERT_TRUE(cm.shown<DisconnectedCard>());
    // The removal alone ends nothing: the ended card stays up first, and the close is requested
    // within the 5000 ms that follow.
    EXPECT_EQ(cm.count("host: terminate"), 0u);
    cm.advance(5000);
    ASSERT_EQ(cm.count("main: close"), 1u) << "no live connection left: the card closes the window";
    // The window's close event, as the host sends it for that close.
    testing::windowEvents(cm.instance->window()).deliver(host::WindowEvent::Close);
    cm.settle();
    EXPECT_TRUE(cm.page->closing());
    EXPECT_EQ(cm.count("host: terminate"), 1u);
}

TEST(CmWindowEndToEnd, AFileTransferBesideItEndsInTabsAndTheEndedClientGoesAlone)
{
    Cm cm;
    ASSERT_TRUE(cm.page);
    cm.allow();
    ASSERT_TRUE(cm.shown<ControlledPanel>());
    // The core's own list stays in step with its events.
    cm.app.core.answer("cmCheckClientsLength", nullptr);
    cm.post({{"name", "add_connection"}, {"client", fileClient(2).dump()}});
    // A file transfer in the list rules out a single card, so the panel gives way to tabs.
    ASSERT_EQ(cm.page->manager()->face(), CmFace::tabs);
    auto& tabs = cm.instance->registry().find<FFI>()->serverModel.tabController;
    ASSERT_EQ(tabs.length(), 2);

    // With close "false" the ended client keeps its tab for now, which is why there is still an
    // index 0 to select below.
    cm.post({{"name", "on_client_remove"}, {"id", "1"}, {"close", "false"}});
    tabs.jumpTo(0);
    cm.settle();
    cm.advance(5000);
    EXPECT_EQ(tabs.length(), 1) << "the ended session's tab went";
    EXPECT_EQ(cm.page->manager()->face(), CmFace::tabs);
    // The file transfer is still live, so losing the other tab must not close the window.
    EXPECT_FALSE(cm.page->closing());
    EXPECT_EQ(cm.count("host: terminate"), 0u);
    EXPECT_EQ(cm.app.core.callCount("cmRemoveDisconnectedConnection"), 1u);
}

} // namespace
} // namespace ui::cm

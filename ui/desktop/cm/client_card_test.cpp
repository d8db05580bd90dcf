/*
 * Checks the card and its header as an operator sees them: lines, avatar, timer, side button and
 * board for each kind of session. Most tests put a client record into the fixture's server model,
 * mount the widget and read it back; time passes only when a test advances the clock. Tests that
 * change a record or click afterwards cover the widget's reaction to the model and to the
 * click-time gate.
 */
#include "card_rules.h"
#include "client_card.h"
#include "cm_header.h"
#include "permission_board.h"

#include "testing/avatar_data.h"
#include "testing/card_fixture.h"

#include <avatar_view.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

namespace ui::cm {
namespace {

using testing::CardFixture;
using Json = nlohmann::ordered_json;

TEST(CmClientCard, HeaderLinesByKind)
{
    struct Case
    {
        const char* name;
        Json changes;
        QStringList lines;
    };
    // The kind adds a line between the id and the timer, except for a plain remote session. A
    // waiting client has the request line in place of the timer, and an ended one keeps its time
    // under another word.
    const Case cases[] = {
        {"remote", Json::object(), {"Anna Berg", "(512384907)", "Connected 00:00:00"}},
        {"file", {{"is_file_transfer", true}}, {"Anna Berg", "(512384907)", "Transfer file", "Connected 00:00:00"}},
        {"camera", {{"is_view_camera", true}}, {"Anna Berg", "(512384907)", "View camera", "Connected 00:00:00"}},
        {"terminal", {{"is_terminal", true}}, {"Anna Berg", "(512384907)", "Terminal", "Connected 00:00:00"}},
        {"port forward",
         {{"port_forward", "localhost:3389"}},
         {"Anna Berg", "(512384907)", "Port Forward: localhost:3389", "Connected 00:00:00"}},
        {"waiting", {{"authorized", false}}, {"Anna Berg", "(512384907)", "Request access to your device..."}},
        {"ended", {{"disconnected", true}}, {"Anna Berg", "(512384907)", "Disconnected 00:00:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        Json changes = c.changes;
        changes["name"] = "Anna Berg";
        f.holdClient(5, "512384907", changes);
        auto* header = f.mount(new CmHeader(*f.instance, f.server(), 5));
        // Compares the whole list, so an extra line or a changed order fails as well.
        EXPECT_EQ(header->lines(), c.lines);
    }
}

TEST(CmClientCard, InitialForAnEmptyNameAndNoFetchForAWebAvatar)
{
    EXPECT_EQ(nameInitial(""), "?");
    EXPECT_EQ(nameInitial("anna"), "a");
    EXPECT_EQ(nameInitial(QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB dev")),
              QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"))
        << "a whole grapheme";
    EXPECT_TRUE(isInlineAvatar("data:image/png;base64,AAAA"));
    EXPECT_FALSE(isInlineAvatar("https://example.net/a.png"));
    // The prefix is matched with its case: the same data under an upper-case scheme is not taken
    // as inline.
    EXPECT_FALSE(isInlineAvatar("DATA:image/png;base64,AAAA"));

    struct Case
    {
        const char* name;
        std::string avatar;
        const char* shown;
        QString initial;
    };
    // The address alone picks the widget. Inline data gets the image view even when it cannot be
    // decoded, while a web address gets the same initial label as no avatar at all.
    const Case cases[] = {
        {"empty name", "", "cmInitialAvatar", "?"},
        {"web address", "http://169.254.169.254/latest/meta-data", "cmInitialAvatar", "?"},
        {"inline png", testing::pngAvatarUri(), "cmClientAvatar", {}},
        {"inline garbage", "data:image/png;base64,bm90IGFuIGltYWdl", "cmClientAvatar", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        f.hold(5, "512384907", {{"name", ""}, {"avatar", c.avatar}});
        auto* header = f.mount(new CmHeader(*f.instance, f.server(), 5));
        EXPECT_EQ(header->avatar()->objectName().toStdString(), c.shown);
        // Only the initial is a label; for the image view the cast gives null and the text check
        // is skipped.
        if (auto* initial = qobject_cast<QLabel*>(header->avatar())) {
            EXPECT_EQ(initial->text(), c.initial);
        }
    }
    // An image that decodes shows; one that does not falls back to the initial.
    CardFixture f;
    f.hold(5, "512384907", {{"avatar", testing::pngAvatarUri()}});
    f.hold(6, "741852963", {{"avatar", "data:image/png;base64,bm90IGFuIGltYWdl"}});
    auto* good = f.mount(new CmHeader(*f.instance, f.server(), 5));
    auto* bad = f.mount(new CmHeader(*f.instance, f.server(), 6));
    // The cast relies on the cases above, where inline data leads to the image view and not to the
    // label.
    EXPECT_FALSE(static_cast<AvatarView*>(good->avatar())->showsFallback());
    EXPECT_TRUE(static_cast<AvatarView*>(bad->avatar())->showsFallback());
}

TEST(CmClientCard, TheTimerCountsOnlyWhileAuthorisedAndConnected)
{
    CardFixture f;
    f.hold(5, "512384907", {{"authorized", false}});
    auto* header = f.mount(new CmHeader(*f.instance, f.server(), 5));
    f.advance(3000);
    EXPECT_EQ(header->elapsedSeconds(), 0) << "waiting";
    // Holds the same connection again without the override. The three seconds spent waiting must
    // not be added to the time, so the next three give 3 and not 6.
    f.hold(5, "512384907");
    f.advance(3000);
    EXPECT_EQ(header->elapsedSeconds(), 3);
    EXPECT_EQ(header->elapsedText(), "00:00:03");
    // Removal without closing keeps the ended client in the model, so the header still has a
    // record to show and its time stays at 3 through the next five seconds.
    f.server().onClientRemove({{"id", "5"}, {"close", "false"}});
    f.advance(5000);
    EXPECT_EQ(header->elapsedSeconds(), 3) << "ended";
    EXPECT_EQ(header->lines().back(), "Disconnected 00:00:03");
}

TEST(CmClientCard, ShowingTheCardSelectsItsConnectionAfterTheFirstPaint)
{
    CardFixture f;
    f.hold(5, "512384907");
    std::vector<std::string> selected;
    f.server().tabController.onSelected = [&selected](const std::string& key) { selected.push_back(key); };
    // Not mounted yet, so it cannot have painted, and settling must leave the selection alone.
    auto* header = new CmHeader(*f.instance, f.server(), 5);
    f.settle();
    EXPECT_TRUE(selected.empty()) << "not before it painted";
    f.mount(header);
    // The tab key is the connection id as text.
    EXPECT_EQ(selected, std::vector<std::string>{"5"});
    // A second paint must not select again, or every repaint would pull the operator back to this
    // connection.
    header->repaint();
    f.settle();
    EXPECT_EQ(selected.size(), 1u) << "once";
}

TEST(CmClientCard, TheSideButtonOnlyForAuthorisedDesktopFileAndCameraClientsThroughTheGate)
{
    struct Case
    {
        const char* name;
        Json changes;
        bool shown;
    };
    // Both the kind and the authorisation count: the last case is a desktop client that fails
    // through the missing authorisation alone.
    const Case cases[] = {
        {"remote", Json::object(), true},
        {"file", {{"is_file_transfer", true}}, true},
        {"camera", {{"is_view_camera", true}}, true},
        {"terminal", {{"is_terminal", true}}, false},
        {"port forward", {{"port_forward", "localhost:22"}}, false},
        {"waiting remote", {{"authorized", false}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        f.holdClient(5, "512384907", c.changes);
        auto* header = f.mount(new CmHeader(*f.instance, f.server(), 5));
        // Qt reports a widget as visible only while its ancestors are shown too, which is why the
        // header is mounted first.
        EXPECT_EQ(header->sideButton()->isVisible(), c.shown);
    }

    // The chat side page toggles only when the click passes the gate.
    CardFixture f;
    f.hold(5, "512384907");
    auto* card = f.mount(new ClientCard(*f.instance, f.server(), 5));
    // 120 and 121 are the two sides of the gate's limit, so the same click is refused first and
    // accepted next.
    f.clickTimeBefore(120);
    f.click(card->header().sideButton());
    // Longer than the gate's 120 ms wait, so the refusal has been decided and the page is not
    // merely still closed.
    f.advance(200);
    EXPECT_EQ(f.core.callCount("cmCheckClickTime"), 1u);
    EXPECT_FALSE(f.chat().isShowCMSidePage()) << "refused";
    f.clickTimeBefore(121);
    f.click(card->header().sideButton());
    f.advance(200);
    EXPECT_TRUE(f.chat().isShowCMSidePage());
    // The chat has to be opened for the card's own peer, not only shown.
    EXPECT_EQ(f.chat().currentKey().peerId, "512384907");
}

TEST(CmClientCard, TheBoardIsLeftOutForSessionsWithoutPermissionsAndForEndedOnes)
{
    struct Case
    {
        const char* name;
        Json changes;
        bool board;
    };
    // The ended case is a desktop client that would have a board while connected, so only its end
    // can hide it.
    const Case cases[] = {
        {"remote", Json::object(), true},
        {"camera", {{"is_view_camera", true}}, true},
        {"file", {{"is_file_transfer", true}}, false},
        {"terminal", {{"is_terminal", true}}, false},
        {"port forward", {{"port_forward", "localhost:22"}}, false},
        {"ended", {{"disconnected", true}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        f.holdClient(5, "512384907", c.changes);
        auto* card = f.mount(new ClientCard(*f.instance, f.server(), 5));
        EXPECT_EQ(card->board().isVisible(), c.board);
    }
}

} // namespace
} // namespace ui::cm

/*
 * Tests the permission board in a shown window against a scripted core. The first tests cover
 * which tiles a client gets and how they look; the others click a tile or reload the client list
 * and then look at the tile, the model and the recorded calls. Answers and options that the board
 * reads while being built have to be set before it is mounted. Holding back the core's reply makes
 * the state between tap and answer visible.
 */
#include "card_rules.h"
#include "permission_board.h"

#include "testing/card_fixture.h"

#include <control.h>

#include <gtest/gtest.h>

#include <QLabel>

namespace ui::cm {
namespace {

using testing::CardFixture;
using Json = nlohmann::ordered_json;

// Keeps the order, so the comparisons below check the sequence of the tiles as well as their
// presence.
std::vector<std::string> keysOf(const std::vector<PermissionTile>& tiles)
{
    std::vector<std::string> keys;
    for (const auto& tile : tiles) {
        keys.emplace_back(tile.key);
    }
    return keys;
}

TEST(CmPermissionBoard, TheTileTable)
{
    const std::vector<std::string> six = {"keyboard", "clipboard", "audio", "file", "restart", "recording"};
    std::vector<std::string> seven = six;
    seven.push_back("privacy_mode");
    // Passing true for privacy mode adds no tile here: a camera client has just these two.
    EXPECT_EQ(keysOf(permissionTiles(ClientType::camera, true)), (std::vector<std::string>{"audio", "recording"}));
    EXPECT_EQ(keysOf(permissionTiles(ClientType::remote, false)), six);
    EXPECT_EQ(keysOf(permissionTiles(ClientType::remote, true)), seven);
    EXPECT_EQ(permissionTiles(ClientType::remote, true).back().icon, 59637u);
    EXPECT_FALSE(privacyModeSupported("[]"));
    EXPECT_TRUE(privacyModeSupported("[\"a\"]"));

    // The board asks the core for the implementations.
    struct Case
    {
        const char* name;
        Json changes;
        const char* implementations;
        std::size_t tiles;
    };
    const Case cases[] = {
        {"camera", {{"is_view_camera", true}}, "[\"a\"]", 2},
        {"remote without privacy mode", Json::object(), "[]", 6},
        {"remote with privacy mode", Json::object(), "[\"a\"]", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardFixture f;
        // Set before the board is made, because its constructor asks for the list.
        f.core.answer("mainSupportedPrivacyModeImpls", c.implementations);
        f.holdClient(5, "512384907", c.changes);
        auto* board = f.mount(new PermissionBoard(*f.instance, f.server(), 5));
        EXPECT_EQ(board->tiles().size(), c.tiles);
    }
}

TEST(CmPermissionBoard, ColoursAndTooltips)
{
    EXPECT_EQ(tileColor(true, true), QColor::fromRgba(0xFF2F628C));
    // Alpha 0x99 is 153 of 255, or 60%. The comparison uses 8-bit values, as QColor stores 16 bits
    // per component and could differ in the finer ones.
    EXPECT_EQ(tileColor(true, false).rgba(), QColor::fromRgba(0x992F628C).rgba());
    // A permission that isn't granted has one colour, whether or not it can be changed.
    EXPECT_EQ(tileColor(false, true), tileColor(false, false));
    EXPECT_EQ(tileColor(false, true), QColor::fromRgba(0xFF9E9E9E));

    for (const char* changeable : {"", "N"}) {
        SCOPED_TRACE(changeable);
        CardFixture f;
        f.core.setOption("buildin", "enable-perm-change-in-accept-window", changeable);
        // Turning recording off while keyboard stays granted puts both states on one board.
        f.holdClient(5, "512384907", {{"recording", false}});
        auto* board = f.mount(new PermissionBoard(*f.instance, f.server(), 5));
        const bool canChange = std::string(changeable) != "N";
        EXPECT_EQ(board->changeable(), canChange);
        EXPECT_EQ(board->tile("keyboard")->color(), tileColor(true, canChange));
        EXPECT_EQ(board->tile("recording")->color(), tileColor(false, canChange));
        // The tooltip names only the state: the same text is expected with changes allowed and
        // fixed.
        EXPECT_EQ(board->tile("keyboard")->toolTip(), "Enable keyboard/mouse: ON");
        EXPECT_EQ(board->tile("recording")->toolTip(), "Enable recording session: OFF");
    }
}

TEST(CmPermissionBoard, FixedPermissionsIgnoreTaps)
{
    CardFixture f;
    f.core.setOption("buildin", "enable-perm-change-in-accept-window", "N");
    // With remote modification allowed, a missing call can be put down to the fixed tile rather
    // than to the gate.
    f.allowRemoteModification();
    f.holdClient(5, "512384907");
    auto* board = f.mount(new PermissionBoard(*f.instance, f.server(), 5));
    // Building the board calls the core too, so the record is emptied just before the click.
    f.core.clearCalls();
    f.click(board->tile("keyboard"));
    f.advance(200);
    EXPECT_EQ(f.core.callCount("cmSwitchPermission"), 0u);
    // Not even the click time was asked for: the tap ended in the tile, before the gate.
    EXPECT_EQ(f.core.callCount("cmCheckClickTime"), 0u);
    EXPECT_TRUE(board->tile("keyboard")->granted());
}

TEST(CmPermissionBoard, ATapShowsTheNewValueAtOnceAndKeepsItOnSuccess)
{
    CardFixture f;
    f.holdClient(5, "512384907");
    auto* board = f.mount(new PermissionBoard(*f.instance, f.server(), 5));
    f.clickTimeBefore(1000);
    // Manual mode holds the reply until the test posts it, leaving time to look at the tile first.
    standin_core::setReplyMode("wire_cm_switch_permission", standin_core::ReplyMode::Manual);
    f.click(board->tile("clipboard"));
    f.advance(120);
    EXPECT_FALSE(board->tile("clipboard")->granted()) << "shown before the core answers";
    const auto calls = f.core.calls();
    // The call carries the new value: clipboard was granted, so the tap asks for false.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "cmSwitchPermission(5, clipboard, false)"), calls.end());
    const auto held = standin_core::heldPorts("wire_cm_switch_permission");
    // One tap must send one request; the assertion also protects the access to held[0] below.
    ASSERT_EQ(held.size(), 1u);
    // A null value is a successful answer, after which tile and model keep the new state and no
    // toast appears.
    standin_core::postValue(held[0], standin_core::CoreValue::null());
    f.advance(10);
    EXPECT_FALSE(board->tile("clipboard")->granted());
    EXPECT_FALSE(f.server().findClient(5)->clipboard);
    EXPECT_TRUE(f.window()->findChildren<QLabel*>("toast").isEmpty());
}

TEST(CmPermissionBoard, ARefusedSwitchRestoresTheOldValueAndToastsTheCoresText)
{
    CardFixture f;
    f.holdClient(5, "512384907");
    auto* board = f.mount(new PermissionBoard(*f.instance, f.server(), 5));
    f.allowRemoteModification();
    standin_core::setReplyMode("wire_cm_switch_permission", standin_core::ReplyMode::Manual);
    f.click(board->tile("keyboard"));
    // Here the new value is checked right after the click, without moving the virtual time on.
    EXPECT_FALSE(board->tile("keyboard")->granted());
    const auto held = standin_core::heldPorts("wire_cm_switch_permission");
    ASSERT_EQ(held.size(), 1u);
    standin_core::postError(held[0], "ERROR", "Permission change refused");
    f.advance(10);
    // Both the tile and the model's flag must be back, since the tile only shows a copy.
    EXPECT_TRUE(board->tile("keyboard")->granted()) << "still granted, so shown granted";
    EXPECT_TRUE(f.server().findClient(5)->keyboard);
    const auto toasts = f.window()->findChildren<QLabel*>("toast");
    ASSERT_EQ(toasts.size(), 1);
    // The core's message passes through translation and is expected to come out unchanged.
    EXPECT_EQ(toasts[0]->text(), "Permission change refused");
}

TEST(CmPermissionBoard, AReloadWithChangedFlagsShowsThem)
{
    CardFixture f;
    f.holdClient(5, "512384907");
    auto* board = f.mount(new PermissionBoard(*f.instance, f.server(), 5));
    // Establishes that audio starts granted, so that the later check proves a change.
    EXPECT_TRUE(board->tile("audio")->granted());
    // Same client id with two flags set the other way: audio goes off and recording on.
    Json list = Json::array({testing::CmFixture::clientJson(5, "512384907", {{"audio", false}, {"recording", true}})});
    f.core.answer("cmGetClientsState", list.dump());
    // No tap is involved: the model reads the list again, and the board mounted earlier has to
    // follow it.
    f.instance->spawn(f.server().updateClientState());
    f.settle();
    EXPECT_FALSE(board->tile("audio")->granted());
    EXPECT_TRUE(board->tile("recording")->granted());
}

} // namespace
} // namespace ui::cm

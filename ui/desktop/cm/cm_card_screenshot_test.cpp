// Pictures of the connection manager's cards, into <build>/screenshots/cm_card_*.png: what the
// window shows for one incoming connection (the clipped cards as the clip leaves them).

#include "approval_card.h"
#include "client_card.h"
#include "control_panel.h"
#include "disconnected_card.h"
#include "permission_board.h"

#include "testing/avatar_data.h"
#include "testing/card_fixture.h"

#include <screenshot.h>

#include <gtest/gtest.h>

namespace ui::cm {
namespace {

using testing::CardFixture;
using Json = nlohmann::ordered_json;

// Anna, one of the demo's recent peers, with an avatar of her own.
Json anna(Json changes = Json::object())
{
    // The changes are written over these defaults key by key: a new key such as "authorized" is
    // added, an existing one such as "recording" is replaced, and the rest stays.
    Json client = {{"name", "Anna Berg"}, {"avatar", testing::pngAvatarUri()}, {"recording", false}};
    for (const auto& [key, value] : changes.items()) {
        client[key] = value;
    }
    return client;
}

// Takes the picture of the child alone, without the empty space of the bound around it. Settling
// first lets pending layout and reports finish. An empty result means that no picture was made,
// which the callers check.
std::string shootCard(CardFixture& f, CmCard& card, const std::string& name)
{
    f.settle();
    return testing::screenshot(*card.child(), name);
}

TEST(CmCardScreenshots, ApprovalCardAt0And15s)
{
    CardFixture f;
    // Set before the client is held and the card is built, so the card starts out in this mode.
    f.server().approveMode = "click";
    f.holdClient(5, "512384907", anna({{"authorized", false}}));
    auto* card = f.mount(new ApprovalCard(*f.instance, f.server(), 5));
    EXPECT_FALSE(shootCard(f, *card, "cm_card_approval_0s").empty());
    f.advance(15000);
    // The same card is used for both pictures; after 15000 ms the deny button is half filled.
    EXPECT_NEAR(card->denyButton().fill(), 0.5, 0.001);
    EXPECT_FALSE(shootCard(f, *card, "cm_card_approval_15s").empty());
}

TEST(CmCardScreenshots, EndedSessionCard)
{
    CardFixture f;
    f.holdClient(5, "512384907", anna({{"disconnected", true}}));
    auto* card = f.mount(new DisconnectedCard(*f.instance, f.server(), 5));
    EXPECT_FALSE(shootCard(f, *card, "cm_card_ended").empty());
}

TEST(CmCardScreenshots, ClientCards)
{
    // One row gives the client's data, the core's answers and options, and what the card must then
    // show: the number of permission tiles and the button texts in order.
    struct Case
    {
        const char* file;
        const char* name;
        const char* peerId;
        // A braced list of pairs that start with a string becomes a JSON object, so these read as
        // key and value.
        Json changes;
        const char* approveMode;
        const char* privacyModes;
        const char* changeable;
        std::size_t tiles;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"cm_card_camera",
         "Tomas Novak",
         "741852963",
         {{"is_view_camera", true}, {"audio", false}, {"recording", true}},
         "",
         "[\"gamma\"]",
         "",
         2,
         {"Disconnect"}},
        {"cm_card_password_waiting",
         "Anna Berg",
         "512384907",
         anna({{"authorized", false}}),
         "password",
         "[]",
         "",
         6,
         {"Cancel"}},
        {"cm_card_voice_call",
         "Anna Berg",
         "512384907",
         anna({{"in_voice_call", true}, {"privacy_mode", true}}),
         "",
         "[\"gamma\"]",
         "",
         7,
         {"Audio input", "Stop voice call", "Disconnect"}},
        {"cm_card_faded_board", "demo", "987654321", {{"clipboard", false}}, "", "[\"gamma\"]", "N", 7, {"Disconnect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A fixture for each case, so answers, options and clients of one row don't reach the
        // next.
        CardFixture f;
        f.core.answer("mainSupportedPrivacyModeImpls", c.privacyModes);
        f.core.setOption("buildin", "enable-perm-change-in-accept-window", c.changeable);
        f.server().approveMode = c.approveMode;
        Json changes = c.changes;
        // Rows built with anna() bring their name along; the others take it from the name column.
        if (!changes.contains("name")) {
            changes["name"] = c.name;
        }
        f.holdClient(5, c.peerId, changes);
        auto* card = f.mount(new ClientCard(*f.instance, f.server(), 5));
        // Lets 65 s pass first, so that whatever counts time is pictured well after its start.
        f.advance(65000);
        EXPECT_EQ(card->board().tiles().size(), c.tiles);
        std::vector<std::string> buttons;
        // The texts are gathered in panel order and compared as a list, so a button in the wrong
        // place fails as much as one too many.
        for (auto* button : card->panel().buttons()) {
            buttons.push_back(button->text().toStdString());
        }
        EXPECT_EQ(buttons, c.buttons);
        // Here the whole window is pictured, unlike shootCard, which takes only the card's child.
        EXPECT_FALSE(testing::screenshot(*f.window(), c.file).empty());
    }
}

TEST(CmCardScreenshots, IncomingCallFromASwitchWithElevation)
{
    CardFixture f;
    // The elevation case sets both the core's answer and the server's flag, and does so before the
    // card is built.
    f.core.answer("cmCanElevate", true);
    f.server().setShowElevation(true);
    f.holdClient(5, "512384907", anna({{"incoming_voice_call", true}, {"from_switch", true}}));
    auto* card = f.mount(new ClientCard(*f.instance, f.server(), 5));
    std::vector<std::string> buttons;
    for (auto* button : card->panel().buttons()) {
        buttons.push_back(button->text().toStdString());
    }
    // The order is part of the check: the two answers to the call come first, then the side switch
    // and elevation, and Disconnect closes the row.
    EXPECT_EQ(buttons, (std::vector<std::string>{"Accept", "Dismiss", "Switch Sides", "Elevate", "Disconnect"}));
    EXPECT_FALSE(testing::screenshot(*f.window(), "cm_card_incoming_call").empty());
}

} // namespace
} // namespace ui::cm

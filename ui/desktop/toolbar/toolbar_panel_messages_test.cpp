/*
 * Checks the exact text of an encoded state and what the decoders of actions, placements and
 * states accept. Actions run through a table of texts with their expected results, where no value
 * means refusal; placements and states are compared directly.
 */
#include "toolbar_panel_messages.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(ToolbarPanelMessages, StateTextIsCompactAndOrdered)
{
    // The labels come in another order and with a foreign key; the text must list Display first
    // and lose "other".
    PanelState state{3, 1, true, false, true, true, {{"More", "Plus"}, {"Display", "Écran"}, {"other", "x"}}};
    EXPECT_EQ(encodePanelState(state), R"({"displays":3,"display":1,"mic":true,"sound":false,"chat":true,"dark":true,)"
                                       R"("labels":{"Display":"Écran","More":"Plus"}})");
}

TEST(ToolbarPanelMessages, DecodersRefuseWhatTheyCannotUse)
{
    struct Case
    {
        const char* text;
        std::optional<PanelAction> action;
    };
    // 4294967296 is 2 to the power 32, which a plain cast to int would turn into 0; 2.0 is refused
    // because the parser stores it as a float.
    const Case cases[] = {
        {R"({"action":"ready"})", PanelAction{PanelActionKind::ready, 0}},
        {R"({"action":"display","value":2})", PanelAction{PanelActionKind::display, 2}},
        {R"({"action":"hangup","value":2})", PanelAction{PanelActionKind::hangup, 0}},
        {R"({"action":"display"})", std::nullopt},
        {R"({"action":"display","value":"2"})", std::nullopt},
        {R"({"action":"display","value":2.0})", std::nullopt},
        {R"({"action":"display","value":4294967296})", std::nullopt},
        {R"({"action":"fly"})", std::nullopt},
        {R"({"action":1})", std::nullopt},
        {R"(["menu"])", std::nullopt},
        {"menu", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodePanelAction(c.text), c.action);
    }
    using Json = nlohmann::ordered_json;
    EXPECT_EQ(decodePanelPlacement(Json::parse(R"({"side":"left","top":12})")), (PanelPlacement{true, 12}));
    EXPECT_EQ(decodePanelPlacement(Json::parse(R"({"side":"up","top":1.5})")), (PanelPlacement{false, 1.5}));
    for (const char* refused :
         {R"({"side":1,"top":1})", R"({"side":"left","top":"1"})", R"({"side":"left"})", "true", "null"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(decodePanelPlacement(Json::parse(refused)));
    }
    EXPECT_FALSE(decodePanelState("[]"));
    // The text "3" falls back to 0, the number 1 is not a boolean and gives false, and the label 7
    // is dropped.
    const auto loose = decodePanelState(R"({"displays":"3","mic":1,"sound":true,"labels":{"Chat":7,"More":"M"}})");
    ASSERT_TRUE(loose);
    EXPECT_EQ(*loose, (PanelState{0, 0, false, true, false, false, {{"More", "M"}}}));
}

} // namespace
} // namespace ui

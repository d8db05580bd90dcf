/*
 * Starts the panel through the application's entry on a fake host and follows its window from
 * launch to button presses. The fixture sends states as window 0 would, collects the replies as
 * text and reads the host's log for what the panel sent back. The tests advance time by hand, so
 * the 300 ms limit can be checked to the millisecond, while settling only runs queued work and Qt
 * events.
 */
#include "toolbar_button.h"
#include "toolbar_panel.h"
#include "toolbar_panel_view.h"
#include "toolbar_panel_window.h"

#include <app_harness.h>
#include <ui_instance.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::AppHarness;

TEST(ToolbarPanelInstance, LaunchArgumentTable)
{
    // Only the boolean true at the top level of an object counts; the last text lacks its closing
    // brace and so does not parse.
    const std::pair<const char*, bool> cases[] = {
        {R"({"toolbarPanel":true})", true},
        {R"({"toolbarPanel":true,"x":1})", true},
        {R"({"toolbarPanel":false})", false},
        {R"({"toolbarPanel":"true"})", false},
        {R"({"toolbarPanel":1})", false},
        {R"([{"toolbarPanel":true}])", false},
        {"{}", false},
        {"", false},
        {"toolbarPanel", false},
        {R"({"toolbarPanel":true)", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(isToolbarPanelArgument(text), expected) << text;
    }
}

// The panel window started through the App's entry as the facility starts it.
struct Panel
{
    // The 5 is the panel's window id, which the later invocations and the "from 5" log entries
    // use.
    Panel()
        : instance(h.start({"multi_window", "5", R"({"toolbarPanel":true})"}))
    {
        settle();
    }
    void settle()
    {
        // Scheduled work can queue Qt events and the other way round, so one pass may not reach
        // the end.
        for (int i = 0; i < 4; ++i) {
            h.run();
            QApplication::processEvents();
        }
    }
    // Sends "state" as the main window does; the answer lands in `answers`.
    void sendState(const Json& argument)
    {
        h.host.multi.invoke(5, "state", argument, 0, [this](host::Answer answer) {
            // An answer without a value is recorded as "none", which keeps it apart from the
            // "true" of a normal reply.
            answers.push_back(answer && *answer ? (*answer)->dump() : "none");
        });
    }
    ToolbarPanelView* view() { return instance.window()->findChild<ToolbarPanelView*>(); }
    std::vector<std::string> sent() const { return h.host.logOf("mw 0: invoke varno_toolbar_panel"); }

    // Members initialise in this order, and the harness must exist before it can start the
    // instance.
    AppHarness h;
    UiInstance& instance;
    std::vector<std::string> answers;
};

std::string stateText(int displays, bool dark, std::map<std::string, std::string> labels = {})
{
    PanelState state;
    state.displays = displays;
    // The index is 1 even when `displays` is 1; the decoder does not compare the two.
    state.display = 1;
    state.sound = true;
    state.dark = dark;
    state.labels = std::move(labels);
    return encodePanelState(state);
}

TEST(ToolbarPanelInstance, StartsWithoutTheCoreAndReportsReady)
{
    Panel p;
    EXPECT_TRUE(p.h.core.calls().empty());
    EXPECT_EQ(p.instance.window()->windowTitle().toStdString(), "Varno toolbar panel");
    // The payload is itself a JSON string, hence the escaped quotes in the log.
    EXPECT_EQ(p.sent(),
              std::vector<std::string>{R"(mw 0: invoke varno_toolbar_panel "{\"action\":\"ready\"}" from 5)"});
    EXPECT_TRUE(p.h.host.logOf("mw 0: invoke toolbar_panel_ready").empty());
    EXPECT_TRUE(p.instance.window()->findChildren<QLabel*>().empty());
    EXPECT_EQ(p.view(), nullptr);
    // A state that is not a map is ignored and answered.
    p.sendState(Json("[1,2]"));
    // A bare number is not even a string, so it never reaches the text decoder.
    p.sendState(Json(7));
    p.h.advance(300);
    p.settle();
    EXPECT_EQ(p.answers, (std::vector<std::string>{"true", "true"}));
    EXPECT_EQ(p.view(), nullptr);
    EXPECT_TRUE(p.h.core.calls().empty());
}

TEST(ToolbarPanelInstance, AnswersStateAfterItsPaintOrAfter300ms)
{
    Panel p;
    // Hidden, the window does not paint: the answer waits the 300 ms.
    p.sendState(Json(stateText(1, false)));
    p.settle();
    p.h.advance(299);
    p.settle();
    EXPECT_TRUE(p.answers.empty());
    // 299 plus 1 reaches the limit of 300.
    p.h.advance(1);
    p.settle();
    EXPECT_EQ(p.answers, std::vector<std::string>{"true"});
    // Shown, it answers after the paint, long before the limit.
    p.instance.window()->resize(56, 400);
    p.instance.window()->show();
    p.settle();
    p.sendState(Json(stateText(3, false)));
    p.settle();
    // No time was advanced for the second state, so this answer came from the paint.
    EXPECT_EQ(p.answers.size(), 2u);
    ASSERT_NE(p.view(), nullptr);
    EXPECT_EQ(p.view()->state().displays, 3);
}

TEST(ToolbarPanelInstance, DrawsTheStateAndSendsPresses)
{
    Panel p;
    p.sendState(Json(stateText(3, true, {{"Chat", "Discuter"}})));
    p.h.advance(300);
    p.settle();
    auto* view = p.view();
    ASSERT_NE(view, nullptr);
    const auto& spec = view->bar().spec();
    EXPECT_EQ(spec.axis, Qt::Vertical);
    EXPECT_TRUE(spec.floating);
    EXPECT_EQ(spec.brightness, Brightness::dark);
    EXPECT_EQ(spec.translate("Chat"), "Discuter");
    // No label was sent for this key, so the key itself comes back.
    EXPECT_EQ(spec.translate("End the session"), "End the session");
    auto* chat = view->findChild<ToolbarButton*>("chatButton");
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->toolTip().toStdString(), "Discuter");
    // Index 2 is the third of three displays, and it returns as the value in the expected log.
    for (const char* name : {"displayButton2", "micButton", "soundButton", "chatButton", "hangUpButton"}) {
        auto* button = view->findChild<ToolbarButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    view->bar().moreButton().button().click();
    p.settle();
    const std::string prefix = "mw 0: invoke varno_toolbar_panel ";
    std::vector<std::string> expected;
    for (const char* json : {R"({\"action\":\"ready\"})", R"({\"action\":\"display\",\"value\":2})",
                             R"({\"action\":\"mic\"})", R"({\"action\":\"sound\"})", R"({\"action\":\"chat\"})",
                             R"({\"action\":\"hangup\"})", R"({\"action\":\"menu\"})"}) {
        expected.push_back(prefix + "\"" + json + "\" from 5");
    }
    EXPECT_EQ(p.sent(), expected);
    // A light state picks the light theme.
    p.sendState(Json(stateText(1, false)));
    p.h.advance(300);
    p.settle();
    // `spec` belonged to the view this state replaced, so the view is looked up again.
    EXPECT_EQ(p.view()->bar().spec().brightness, Brightness::light);
}

} // namespace
} // namespace ui

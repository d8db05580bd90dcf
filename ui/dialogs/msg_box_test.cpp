/*
 * Opens message boxes in a test window, presses their keys and buttons, moves the fixture's time
 * on, and checks what stays open, how many connections were closed and which links were opened.
 * The window tests share a fixture whose manager holds the open boxes and whose opener records
 * links. The count of closed connections adds up over a test, so the table tests compare it with a
 * value taken before each row. The last two tests need no window: they run tables through
 * translateMsgboxText and contentSpans.
 */
#include "connection_seam.h"
#include "count_down_button.h"
#include "msg_box.h"
#include "msgbox_text.h"

#include <custom_alert_dialog.h>
#include <icon_set.h>
#include <theme_style.h>
#include <url_opener.h>
#include <window_fixture.h>

#include <QLabel>
#include <QPushButton>

namespace ui {
namespace {

const bridge::SessionId kSession = *bridge::SessionId::parse("0f8e4a52-7c3d-4b1e-9a6f-2d5c8b7e1a30");

// Members are initialised before the constructor's body runs, so both the instance's opener and
// the manager are in place before a test opens its first box. Links pressed in a box land in
// `opener->opened`.
class MsgBoxTest : public testing::WindowFixture
{
protected:
    MsgBoxTest() { setUrlOpener(*instance, opener); }

    // Opens a box and lets the window settle, so frame() and button() can find its widgets right
    // away. The options come in by value: a test can pass the same object to several boxes, as the
    // Reconnect test does.
    void box(const std::string& type, const std::string& title = "Title", const std::string& text = "Text",
             const std::string& link = "", MsgBoxOptions options = {})
    {
        msgBox(*instance, kSession, type, title, text, link, manager, std::move(options));
        settle();
    }
    CustomAlertDialog* frame() { return window()->findChild<CustomAlertDialog*>(); }
    // The buttons' labels left to right.
    std::vector<std::string> buttons()
    {
        // Sorting by the x position within the dialog gives the order a user sees, whatever order
        // the widgets were created in. The name is what follows the first colon of the object
        // name, so "dialogButton:OK" counts as "OK".
        std::vector<std::pair<int, std::string>> found;
        for (auto* b : frame()->findChildren<QPushButton*>()) {
            found.emplace_back(b->mapTo(frame(), QPoint()).x(), b->objectName().section(':', 1).toStdString());
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [x, name] : found) {
            out.push_back(name);
        }
        return out;
    }
    // Looks a button up by object name and not by its text, because a count-down changes the text:
    // the OK button may read "OK (4s)". Gives null when the box has no such button, which tests
    // use to prove that one is absent.
    QPushButton* button(const char* name)
    {
        for (auto* b : frame()->findChildren<QPushButton*>()) {
            if (b->objectName().section(':', 1) == name) {
                return b;
            }
        }
        return nullptr;
    }
    // Sends the key to the widget that holds the focus, as a keyboard would, so a box has to take
    // the focus for its keys to work here.
    void key(Qt::Key k)
    {
        QTest::keyClick(window()->focusWidget(), k);
        settle();
    }
    // Judged by the manager's tags, not by the widgets: a box counts as open as long as its tag is
    // listed.
    bool open() { return !manager.tags().empty(); }
    int closed() { return closedConnections(*instance).count; }

    OverlayDialogManager manager{*instance};
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
};

TEST_F(MsgBoxTest, TheTypeDecidesButtonsIconAndKeys)
{
    enum Icon : char32_t
    {
        // Marks a row whose type gives no icon; the test then expects the icon label to be
        // missing, not empty.
        none = 0,
        error = icons::kError,
        success = icons::kSuccess,
        waiting = icons::kWaiting,
        elevation = icons::kElevation,
        info = icons::kInfo,
    };
    struct Case
    {
        const char* type;
        std::vector<std::string> buttons;
        Icon icon;
        bool errorColour;
        // After Enter: still open, and whether the session closed; after Esc: still open.
        bool openAfterEnter;
        bool closesSession;
        bool openAfterEsc;
    };
    // The rows combine words and exact values. In "custom-nook-nocancel-hasclose-info", nook and
    // nocancel drop OK and Cancel, hasclose adds Close and info sets the icon. In "error-info" the
    // later info rule replaces the error icon, while the error colour stays. "re-input-password"
    // has the error look without the word error, so it keeps its Cancel button.
    const Case cases[] = {
        {"connecting", {"Cancel"}, none, false, true, false, false},
        {"success", {"Cancel"}, success, false, true, false, false},
        {"restarting", {"OK"}, none, false, false, true, true},
        {"error-info", {"OK"}, info, true, false, true, true},
        {"custom-nocancel", {"OK"}, none, false, false, false, true},
        {"custom-nocancel-nook-hasclose", {"Close"}, none, false, true, false, true},
        {"custom-nook-nocancel-hasclose-info", {"Close"}, info, false, true, false, true},
        {"wait-uac", {"Cancel", "OK"}, waiting, false, false, true, false},
        {"on-uac", {"Cancel", "OK"}, elevation, false, false, true, false},
        {"re-input-password", {"Cancel", "OK"}, error, true, false, true, false},
        {"input-password", {"Cancel", "OK"}, none, false, false, true, false},
    };
    const auto& scheme = MyTheme::current(*instance).scheme;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Taken anew in each row, since earlier rows have already raised the count.
        const int closedBefore = closed();
        box(c.type);
        ASSERT_NE(frame(), nullptr);
        EXPECT_EQ(buttons(), c.buttons);
        auto* icon = frame()->findChild<QLabel*>("msgboxIcon");
        if (c.icon == none) {
            EXPECT_EQ(icon, nullptr);
        } else {
            ASSERT_NE(icon, nullptr);
            EXPECT_EQ(icon->property("codePoint").toUInt(), quint32(c.icon));
            EXPECT_TRUE(icon->styleSheet().contains(cssColor(c.errorColour ? scheme.error : scheme.secondary)));
        }
        // Enter works as OK, so rows without an OK button stay open. Where it does press OK, the
        // session closes too, except for the custom types.
        key(Qt::Key_Return);
        EXPECT_EQ(open(), c.openAfterEnter);
        EXPECT_EQ(closed() - closedBefore, c.closesSession ? 1 : 0);
        // A fresh box for Escape, because Enter may have dismissed the first. Escape works as
        // Cancel: rows without a Cancel button stay open, even those that show Close.
        box(c.type);
        key(Qt::Key_Escape);
        EXPECT_EQ(open(), c.openAfterEsc);
        // Rows such as "restarting" are still open after Escape; without this the next row's
        // frame() could find the old dialog.
        manager.dismissAll();
        settle();
    }
}

TEST_F(MsgBoxTest, TagAndButtonOrder)
{
    MsgBoxOptions options;
    options.reconnect = [](OverlayDialogManager&, const bridge::SessionId&, bool) {};
    options.reconnectTimeout = 3;
    // The type keeps the default OK and Cancel, and hasclose adds Close. The link brings JumpLink,
    // and the title together with the callback brings Reconnect, so this one box shows the full
    // row of buttons. Its tag is the session id, type, title, text and link joined by dashes.
    box("custom-hasclose", "Connection Error", "Lost", "https://help.example", options);
    EXPECT_EQ(manager.tags(), std::vector<std::string>{kSession.toString() +
                                                       "-custom-hasclose-Connection Error-Lost-https://help.example"});
    EXPECT_EQ(buttons(), (std::vector<std::string>{"JumpLink", "Reconnect", "Close", "Cancel", "OK"}));
}

TEST_F(MsgBoxTest, ReconnectOnlyForTheExactTitleAndOncePerBox)
{
    std::vector<bool> calls;
    MsgBoxOptions options;
    options.reconnect = [&calls](OverlayDialogManager&, const bridge::SessionId& id, bool forceRelay) {
        EXPECT_EQ(id, kSession);
        calls.push_back(forceRelay);
    };
    options.reconnectTimeout = 3;
    // Only the case of one letter differs from the title that brings the button, which is enough
    // to leave it out.
    box("error", "Connection error", "x", "", options);
    EXPECT_EQ(button("Reconnect"), nullptr);
    box("error", "Connection Error", "x", "", options);
    auto* reconnect = button("Reconnect");
    ASSERT_NE(reconnect, nullptr);
    EXPECT_EQ(reconnect->text(), "Reconnect (3s)");
    // Far beyond the three seconds of the count, so a press by the timer would have shown up in
    // `calls` by now.
    advance(10000);
    EXPECT_TRUE(calls.empty()) << "the count-down does not press Reconnect";
    reconnect->click();
    settle();
    // One call, without forcing the relay. The button is disabled afterwards, so a second click
    // cannot start another reconnect.
    EXPECT_EQ(calls, std::vector<bool>{false});
    EXPECT_FALSE(reconnect->isEnabled());
}

TEST_F(MsgBoxTest, OkCountsDownAndPressesAtSixSeconds)
{
    MsgBoxOptions options;
    // The count shows 5 at once, 4 after one second and 0 after five. The press comes one second
    // after the zero: at 5999 ms the box is still open, at 6000 ms it is gone.
    options.submitTimeout = 5;
    box("info", "Title", "Text", "", options);
    auto* ok = button("OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK (5s)");
    advance(1000);
    EXPECT_EQ(ok->text(), "OK (4s)");
    advance(4000);
    EXPECT_EQ(ok->text(), "OK (0s)");
    EXPECT_TRUE(open());
    advance(999);
    EXPECT_TRUE(open());
    advance(1);
    EXPECT_FALSE(open()) << "pressed at 6 s";
    // The timed press has the full effect of a click: "info" is not a custom type and no onSubmit
    // is given, so the session closes as well.
    EXPECT_EQ(closed(), 1);
}

TEST_F(MsgBoxTest, ABoxDismissedAtThreeSecondsNeverPresses)
{
    MsgBoxOptions options;
    options.submitTimeout = 5;
    box("info", "Title", "Text", "", options);
    advance(3000);
    // Opening this box dismisses the first one halfway to its press at six seconds. The ten
    // seconds that follow pass that point, so a count of zero shows that the count-down ended with
    // its box. The second box has no submitTimeout and therefore stays.
    box("custom-nocancel", "Next", "Another box dismisses the first");
    advance(10000);
    EXPECT_EQ(closed(), 0);
    EXPECT_TRUE(open()) << "the second box stays";
}

TEST_F(MsgBoxTest, SubmitClosesTheSessionExceptForCustomAndPortForward)
{
    struct Case
    {
        const char* name;
        const char* type;
        std::optional<DesktopType> desktop;
        bool withOnSubmit;
        int closes;
    };
    // Each row changes one thing against the first: the type's custom word, the instance's desktop
    // type, or a caller's action. Each of these alone is enough to keep the session from being
    // closed.
    const Case cases[] = {
        {"plain info", "info", DesktopType::remote, false, 1},
        {"custom", "custom-info", DesktopType::remote, false, 0},
        {"port forward", "info", DesktopType::portForward, false, 0},
        {"the caller's action instead", "info", DesktopType::remote, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the box opens, so it holds both while the box is built and when OK is
        // pressed.
        instance->desktopType = c.desktop;
        int submitted = 0;
        MsgBoxOptions options;
        if (c.withOnSubmit) {
            options.onSubmit = [&submitted] { ++submitted; };
        }
        const int before = closed();
        box(c.type, "Title", "Text", "", options);
        button("OK")->click();
        settle();
        // OK dismisses the box in each row; what differs is only what happens besides.
        EXPECT_FALSE(open());
        EXPECT_EQ(closed() - before, c.closes);
        EXPECT_EQ(submitted, c.withOnSubmit ? 1 : 0);
    }
}

TEST_F(MsgBoxTest, LinksOpenOnlyForHttpAndWithoutTrailingPunctuation)
{
    // The text's link and the box's own link are handled apart. The text holds a web link that
    // ends a sentence; the box's link has a scheme that merely begins like http, which still
    // brings a JumpLink button.
    box("custom-nocancel", "Title", "Read https://help.example/setup. Then retry", "httpx://help.example");
    auto* content = frame()->findChild<QLabel*>("dialogContent");
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->textFormat(), Qt::RichText);
    EXPECT_TRUE(content->text().contains(">https://help.example/setup.</a>")) << "shown with its full stop";
    // The link is the second piece of the text, after "Read ", yet number 0 opens it: the numbers
    // count links, not pieces. The address opened lacks the full stop that the label shows.
    Q_EMIT content->linkActivated("span:0");
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://help.example/setup"});
    button("JumpLink")->click();
    EXPECT_EQ(opener->opened.size(), 1u) << "httpx: opens nothing";

    box("custom-nocancel", "Title", "<b>plain</b> & no link", "http://help.example/x");
    content = frame()->findChild<QLabel*>("dialogContent");
    // A text without links stays plain, so markup in it appears as typed characters and is not
    // interpreted.
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    EXPECT_EQ(content->text(), "<b>plain</b> & no link");
    button("JumpLink")->click();
    EXPECT_EQ(opener->opened.back(), "http://help.example/x");
}

TEST_F(MsgBoxTest, CommonBoxShowsTheCallersPartsAndEscapeClosesIt)
{
    int pressed = 0;
    // The caller supplies the content and the buttons through builders. Pressing Retry runs its
    // callback but does not close the box, as the later check for an open box shows; closing is up
    // to the callback.
    msgBoxCommon(
        *instance, manager, "Warning", [] { return new QLabel("body"); },
        [&] { return std::vector<QWidget*>{dialogButton(*instance, "Retry", [&pressed] { ++pressed; })}; });
    settle();
    ASSERT_NE(frame(), nullptr);
    EXPECT_NE(frame()->findChild<QLabel*>(), nullptr);
    button("Retry")->click();
    EXPECT_EQ(pressed, 1);
    key(Qt::Key_Return);
    EXPECT_TRUE(open()) << "no onSubmit";
    key(Qt::Key_Escape);
    EXPECT_FALSE(open());
}

TEST(MsgBoxText, TranslationTable)
{
    // Keys the table knows; every other text echoes, as the core answers unknown keys.
    const std::map<std::string, std::string> table = {
        {"Failed to connect", "Verbindung fehlgeschlagen"},
        {"timed out", "Zeitüberschreitung"},
        {"Failed", "Fehler"},
        {"relay_hint_tip", "Relais-Hinweis"},
        {"try again later", "später erneut versuchen"},
    };
    // An unknown key comes back unchanged, so an expected text equal to the input means that no
    // piece of it was found in the table.
    const TranslateFn translate = [&table](const std::string& key) {
        auto it = table.find(key);
        return it == table.end() ? key : it->second;
    };
    struct Case
    {
        const char* name;
        std::string text;
        std::string want;
    };
    // The rows mark the borders of the two splitting rules. "It Failed: timed out" does not begin
    // with Failed, so it is looked up whole and echoed, although "timed out" alone is in the
    // table. "relay_hint_tip" alone has no space to split at and is translated whole.
    const Case cases[] = {
        {"Failed to … pieces", "Failed to connect: timed out", "Verbindung fehlgeschlagen: Zeitüberschreitung"},
        {"Failed followed by the separator", "Failed: timed out", "Fehler: Zeitüberschreitung"},
        {"Failed later in the text", "It Failed: timed out", "It Failed: timed out"},
        {"separator at the very start", ": timed out", ": timed out"},
        {"_tip and the rest", "relay_hint_tip try again later", "Relais-Hinweis später erneut versuchen"},
        {"a _tip word alone", "relay_hint_tip", "Relais-Hinweis"},
        {"_tip not first", "see relay_hint_tip", "see relay_hint_tip"},
        {"whole text", "timed out", "Zeitüberschreitung"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translateMsgboxText(c.text, translate), c.want);
    }
}

TEST(MsgBoxText, LinkSpans)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<ContentSpan> want;
    };
    const Case cases[] = {
        {"no link", "plain text", {{"plain text", std::nullopt}}},
        {"link ending a sentence",
         "Go to https://a.example/x. Now",
         {{"Go to ", std::nullopt}, {"https://a.example/x.", "https://a.example/x"}, {" Now", std::nullopt}}},
        {"punctuation run", "http://a.example?!;", {{"http://a.example?!;", "http://a.example"}}},
        {"two links",
         "http://a.example\thttps://b.example",
         {{"http://a.example", "http://a.example"}, {"\t", std::nullopt}, {"https://b.example", "https://b.example"}}},
        {"scheme alone is no link", "https:// x", {{"https:// x", std::nullopt}}},
        {"httpx is no link", "httpx://a.example", {{"httpx://a.example", std::nullopt}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(contentSpans(c.text), c.want);
    }
}

} // namespace
} // namespace ui

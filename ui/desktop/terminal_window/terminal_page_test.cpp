#include "terminal_window_fixture.h"

#include <clipboard.h>
#include <dialog_manager.h>
#include <log_capture.h>
#include <window_names.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <limits>

namespace ui {
namespace {

using testing::TerminalWindowFixture;
using Json = nlohmann::ordered_json;
constexpr const char* kPeer = "987654321";

TEST(TerminalPage, PaddingFillsTheHeightWithWholeRows)
{
    // EXPECT_DOUBLE_EQ fails on a NaN, so a NaN or infinity that leaked from the input into a
    // margin would show up as a failed row.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        double height;
        std::optional<double> lineHeight;
        QMarginsF want;
    };
    const QMarginsF fallback(5, 2, 5, 2);
    // First row: 500 / 17 holds 29 whole rows, 29 * 17 = 493, and the 7 left over are split into
    // 3.5 above and 3.5 below. A height of 10 holds no row of 17, so it takes the fallback
    // margins.
    const Case cases[] = {
        {"29 rows of 17 leave 7", 500, 17.0, QMarginsF(5, 3.5, 5, 3.5)},
        {"exact rows leave nothing", 480, 16.0, QMarginsF(5, 0, 5, 0)},
        {"before the first resize", 500, std::nullopt, fallback},
        {"no height", 0, 17.0, fallback},
        {"height not finite", inf, 17.0, fallback},
        {"height not a number", nan, 17.0, fallback},
        {"line height zero", 500, 0.0, fallback},
        {"line height not finite", 500, inf, fallback},
        {"not one whole row", 10, 17.0, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QMarginsF got = calculateTerminalPadding(c.height, c.lineHeight);
        EXPECT_DOUBLE_EQ(got.left(), c.want.left());
        EXPECT_DOUBLE_EQ(got.top(), c.want.top());
        EXPECT_DOUBLE_EQ(got.right(), c.want.right());
        EXPECT_DOUBLE_EQ(got.bottom(), c.want.bottom());
    }
}

TEST(TerminalPage, TheFirstTabConnectsTheSecondOpensAtOnce)
{
    TerminalWindowFixture w;
    auto root = w.connections().getExistingConnection(kPeer);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->dialogManager().tags().size(), 1u) << "the loading box of the first tab";
    bool connecting = false;
    // Several labels may carry this object name, so one with the expected text is enough.
    for (auto* label : w.instance().window()->findChildren<QLabel*>("loadingText")) {
        connecting = connecting || label->text() == "Connecting...";
    }
    EXPECT_TRUE(connecting);
    EXPECT_EQ(w.fx.core.callCount("sessionOpenTerminal"), 0u) << "the first waits for the peer";

    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    EXPECT_EQ(w.fx.core.callCount("sessionOpenTerminal"), 1u) << "the second shares the live connection";
    EXPECT_EQ(w.fx.core.callCount("sessionStart"), 1u);
    EXPECT_EQ(w.fx.host.multi.windows.at(TerminalWindowFixture::kWindowId).title,
              getWindowNameWithId(w.instance(), kPeer))
        << "the page's first frame titles the window after the peer";

    // The peer's information on the session's stream: the models dismiss the box and open.
    ASSERT_TRUE(standin_core::stepDemoPeer(root->sessionId.toString()));
    w.settle();
    EXPECT_TRUE(root->dialogManager().tags().empty());
    EXPECT_EQ(w.fx.core.callCount("sessionOpenTerminal"), 3u) << "the first opens, the second again";
}

TEST(TerminalPage, FocusWaitsForASizeAndTheSelection)
{
    TerminalWindowFixture w(Json{{"id", kPeer}});
    auto* first = w.terminalPage(terminalTabKey(kPeer, 1));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->focusAllowed()) << "the shown view has a size";

    auto* window = w.instance().window();
    // The second tab is created while the window is hidden, so its view has not been given a size
    // when focusAllowed() is asked.
    window->hide();
    w.settle();
    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    auto* second = w.terminalPage(terminalTabKey(kPeer, 2));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->focusAllowed()) << "no size yet: the view may not take the keyboard";
    EXPECT_EQ(second->interaction().view().focusPolicy(), Qt::NoFocus);

    window->show();
    // Keyboard focus belongs to the active window, so the window is activated before the test asks
    // for the focus widget.
    QApplication::setActiveWindow(window);
    // The jump to a selected tab is deferred by this time; reading the focus earlier would miss
    // it.
    w.advance(DesktopTabController::kDeferredJumpMs);
    EXPECT_TRUE(second->focusAllowed());
    EXPECT_EQ(QApplication::focusWidget(), &second->interaction().view()) << "the selected tab takes the keyboard";

    w.controller().jumpTo(0);
    w.advance(DesktopTabController::kDeferredJumpMs);
    EXPECT_EQ(QApplication::focusWidget(), &first->interaction().view());
}

TEST(TerminalPage, RightClickCopiesTheSelectionOrPastes)
{
    TerminalWindowFixture w;
    const std::string key = terminalTabKey(kPeer, 1);
    auto* page = w.terminalPage(key);
    auto& view = page->interaction().view();
    auto& board = clipboard(w.instance());
    // Press and release land on the same point, so the gesture is a click and not a drag that
    // could change the selection.
    auto rightClick = [&] {
        QTest::mousePress(view.viewport(), Qt::RightButton, {}, QPoint(20, 20));
        QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, QPoint(20, 20));
        w.settle();
    };
    // Collects the input sent to the remote side, in call order, from the third argument of each
    // recorded call.
    auto sent = [&] {
        std::vector<std::string> out;
        for (const auto& c : standin_core::calls()) {
            if (c.symbol == "wire_session_send_terminal_input") {
                out.push_back(c.arguments.at(2).bytes);
            }
        }
        return out;
    };
    w.opened(kPeer, 1);
    auto root = w.connections().getExistingConnection(kPeer);
    // Plays remote output into terminal 1. The bytes travel as Base64 inside the JSON message,
    // which lets escape sequences pass unchanged.
    const auto data = [&](std::string_view bytes) {
        root->routeTerminalResponse(
            Json{{"name", "terminal_response"},
                 {"type", "data"},
                 {"terminal_id", 1},
                 {"data", QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString()}});
        w.advance(50);
    };
    data("hello world");

    view.selectAll();
    rightClick();
    // Selecting everything can take blank space with the text, hence the trim.
    EXPECT_EQ(board.text().trimmed(), "hello world");
    EXPECT_FALSE(page->model().terminalController().selection()) << "the copy clears the selection";
    EXPECT_TRUE(sent().empty());

    // With the selection gone after the copy, the same click now takes the paste path.
    board.setText("ls -l");
    rightClick();
    EXPECT_EQ(sent(), std::vector<std::string>{"ls -l"});

    // This sequence turns on bracketed paste, after which a paste is wrapped in ESC[200~ and
    // ESC[201~.
    data("\x1b[?2004h");
    rightClick();
    EXPECT_EQ(sent().back(), "\x1b[200~ls -l\x1b[201~") << "bracketed when the remote side asked";

    board.setText("");
    // Bracketed paste is still on here, so even an empty pair of markers would raise the count.
    const auto before = sent().size();
    rightClick();
    EXPECT_EQ(sent().size(), before) << "an empty clipboard pastes nothing";
}

TEST(TerminalPage, ARemoteExitClosesTheTabAndTheDisposalReleasesTheRoot)
{
    TerminalWindowFixture w;
    w.call("new_terminal", Json{{"id", kPeer}}.dump());
    auto root = w.connections().getExistingConnection(kPeer);
    ASSERT_EQ(w.connections().getTerminalCount(kPeer), 2);
    // Capturing starts after the two tabs are open, just before the exit whose log order is
    // checked.
    testing::LogCapture logs;
    root->routeTerminalResponse(
        Json{{"name", "terminal_response"}, {"type", "closed"}, {"terminal_id", 2}, {"exit_code", 3}});
    w.settle();
    EXPECT_EQ(w.tabKeys(), std::vector<std::string>{terminalTabKey(kPeer, 1)});
    EXPECT_FALSE(root->hasTerminalModel(2)) << "unregistered";
    EXPECT_TRUE(root->hasTerminalModel(1));
    EXPECT_EQ(w.connections().getTerminalCount(kPeer), 1);
    EXPECT_TRUE(w.closedTerminals().empty()) << "a remote exit needs no remote clean-up";
    const auto texts = logs.texts();
    const auto unregister = std::find(texts.begin(), texts.end(), "[FFI] Unregistering terminal model for terminal 2");
    const auto release = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("[TerminalConnectionManager] Releasing connection for peer");
    });
    // Both lines must be found before their positions are compared: a missing release line would
    // be the end iterator, and the order check would pass without it.
    ASSERT_NE(unregister, texts.end());
    ASSERT_NE(release, texts.end());
    EXPECT_LT(unregister, release) << "the model leaves the root before the root is released";

    // The second exit removes the last tab, which must also close the session and hide the window.
    root->routeTerminalResponse(
        Json{{"name", "terminal_response"}, {"type", "closed"}, {"terminal_id", 1}, {"exit_code", 0}});
    w.settle();
    EXPECT_TRUE(w.tabKeys().empty());
    EXPECT_TRUE(root->closed) << "the last page's release closes the session";
    EXPECT_TRUE(w.fx.host.multi.windows.at(TerminalWindowFixture::kWindowId).hidden);
}

} // namespace
} // namespace ui

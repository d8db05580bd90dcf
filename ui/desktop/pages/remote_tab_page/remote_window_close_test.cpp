/*
 * Drives the close paths of a session window: its close button, a tab's own close button, removal
 * by key, and the loop that asks the host to close an emptied window. The tests spawn the
 * coroutine in question on the fixture's instance, settle, and then read the answer, the remaining
 * keys or the number of close requests. Where a dialog is up, the coroutine stays suspended until
 * a button is pressed and the window has settled again.
 */
#include "remote_tab_fixture.h"
#include "session_tab_close.h"

#include <note_script.h>
#include <state_global.h>

#include <gtest/gtest.h>

#include <QPushButton>

#include <optional>

namespace ui {
namespace {

using testing::RemoteTabFixture;
using testing::RootPage;

struct CloseWindow : RemoteTabFixture
{
    // The close callback is the one the real page installs, so pressing a tab's close button here
    // goes through the same note question.
    void addRootTab(const std::string& key)
    {
        addTab(key, new RootPage(FFI::create(instance())),
               [this, key] { closeTabUnlessCancelled(instance(), controller, key); });
    }
    // The window's close button, asked; its answer once given.
    std::optional<bool>& closeButton()
    {
        // Clears an earlier call's result; a question still waiting then reads as no value instead
        // of the old answer.
        answer.reset();
        // The lambda captures nothing and takes what it needs as parameters, because those live in
        // the coroutine frame while captures would die with the temporary closure. `out` refers to
        // the member, so the window has to outlive the coroutine.
        instance().spawn(
            [](UiInstance& instance, std::shared_ptr<DesktopTabController> controller,
               std::optional<bool>& out) -> Task<void> {
                out = co_await handleWindowCloseButton(instance, std::move(controller));
            }(instance(), controller, answer),
            "test: close button");
        settle();
        return answer;
    }
    QPushButton* shownButton(const QString& text)
    {
        for (auto* button : instance().window()->findChildren<QPushButton*>()) {
            // findChildren also returns hidden buttons, so the text alone would not prove that a
            // dialog is up.
            if (button->text() == text && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
    void startLoop()
    {
        instance().spawn(loopCloseWindow(instance(), controller, kWindowId), "test: loop");
        settle();
    }

    std::optional<bool> answer;
};

TEST(RemoteWindowClose, OneTabWithACancelledNoteKeepsTheWindow)
{
    CloseWindow w;
    w.addRootTab("111111111");
    testing::oweEndOfConnectionNote(w.fx.core);
    EXPECT_FALSE(w.closeButton().has_value()) << "the note asks first";
    ASSERT_TRUE(testing::cancelEndOfConnectionNote(*w.instance().window()));
    w.settle();
    EXPECT_EQ(w.answer, std::optional<bool>(false));
    // The cancel returns false before the controller is cleared, so the tab survives.
    EXPECT_EQ(w.keys(), std::vector<std::string>{"111111111"});

    w.controller->state().tabs.front().onClose();
    w.settle();
    ASSERT_TRUE(testing::cancelEndOfConnectionNote(*w.instance().window())) << "the tab's close button asks too";
    w.settle();
    EXPECT_EQ(w.keys(), std::vector<std::string>{"111111111"});

    // With the note switched off a single tab meets no question at all: the confirmation needs
    // more than one tab. The answer is there after one settle.
    w.fx.core.setOption("local", "allow-ask-for-note", "N");
    EXPECT_EQ(w.closeButton(), std::optional<bool>(true)) << "no note owed";
    EXPECT_TRUE(w.keys().empty());
}

TEST(RemoteWindowClose, SeveralTabsAskUnlessTheOptionIsOff)
{
    struct Case
    {
        const char* name;
        const char* option;
        const char* press;
        bool closes;
    };
    // The middle row leaves the option empty and still expects a question: an unset option counts
    // as on.
    const Case cases[] = {
        {"\"N\": no question", "N", nullptr, true},
        {"confirmed", "", "OK", true},
        {"\"Y\", refused", "Y", "Cancel", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloseWindow w;
        // The note is owed in each case, so its absence below comes from the tab count of two and
        // not from a core that wants none.
        testing::oweEndOfConnectionNote(w.fx.core);
        w.addRootTab("111111111");
        w.addRootTab("222222222");
        w.fx.core.setOption("local", "enable-confirm-closing-tabs", c.option);
        w.closeButton();
        EXPECT_EQ(testing::endOfConnectionNoteField(*w.instance().window()), nullptr) << "several tabs skip the note";
        if (c.press) {
            ASSERT_FALSE(w.answer.has_value()) << "asked";
            QPushButton* button = w.shownButton(c.press);
            ASSERT_NE(button, nullptr);
            button->click();
            w.settle();
        } else {
            EXPECT_EQ(w.shownButton("OK"), nullptr) << "no dialog";
        }
        EXPECT_EQ(w.answer, std::optional<bool>(c.closes));
        EXPECT_EQ(w.keys().size(), c.closes ? 0u : 2u);
    }
}

TEST(RemoteWindowClose, RemovingTheLastTabClosesTheWindowWhichHidesItself)
{
    CloseWindow w;
    DesktopTabOptions options;
    options.onWindowCloseButton = [&w] { return handleWindowCloseButton(w.instance(), w.controller); };
    w.frame(std::move(options));
    // Stands in for the page's own removal callback, with the relative-mouse flag cleared as in
    // the remote-desktop window.
    w.controller->onRemoved = [&w](int, const std::string& key) {
        onRemoveId(w.instance(), w.controller, RemoteTabFixture::kWindowId, key, true);
    };
    RemoteCountState::init(w.instance().registry());
    auto& relative = stateGlobal(w.instance()).relativeMouseModeState;
    for (const char* key : {"111111111", "222222222"}) {
        w.addRootTab(key);
        relative.set(key, true);
    }
    updateRemoteCount(w.instance(), *w.controller);
    EXPECT_EQ(RemoteCountState::find(w.instance().registry())->get(), 2);

    w.controller->closeBy("111111111");
    w.settle();
    EXPECT_EQ(ConnectionTypeState::find(w.instance().registry(), "111111111"), nullptr);
    EXPECT_NE(ConnectionTypeState::find(w.instance().registry(), "222222222"), nullptr);
    EXPECT_FALSE(relative.contains("111111111"));
    EXPECT_TRUE(relative.contains("222222222"));
    EXPECT_EQ(RemoteCountState::find(w.instance().registry())->get(), 1);
    // One tab remains after the first removal, so onRemoveId starts no loop.
    EXPECT_EQ(w.closes(), 0u) << "a tab is left";

    w.controller->closeBy("222222222");
    w.settle();
    EXPECT_EQ(RemoteCountState::find(w.instance().registry())->get(), 0);
    EXPECT_EQ(w.closes(), 1u);
    EXPECT_EQ(w.fx.host.multiWindow().isHidden(RemoteTabFixture::kWindowId), true) << "the frame hid the window";
    // Ten more intervals would allow ten more requests; the count stays at 1 because the second
    // round finds the window hidden and returns.
    w.advance(10 * kLoopCloseIntervalMs);
    EXPECT_EQ(w.closes(), 1u) << "a hidden window is not asked again";
}

TEST(RemoteWindowClose, TheLoopStopsWhenHiddenWhenGivenATabAndAfterTwentyRounds)
{
    {
        // This window has no frame to answer a close request by hiding, so each case controls by
        // itself what ends the loop.
        CloseWindow w;
        w.startLoop();
        // The first round asks before its first wait, hence one request without any time passing.
        EXPECT_EQ(w.closes(), 1u);
        w.fx.host.multiWindow().hide(RemoteTabFixture::kWindowId);
        w.advance(5 * kLoopCloseIntervalMs);
        EXPECT_EQ(w.closes(), 1u) << "hidden";
    }
    {
        CloseWindow w;
        w.startLoop();
        w.advance(kLoopCloseIntervalMs);
        EXPECT_EQ(w.closes(), 2u);
        w.addRootTab("111111111");
        w.advance(5 * kLoopCloseIntervalMs);
        EXPECT_EQ(w.closes(), 2u) << "a tab again";
    }
    {
        CloseWindow w;
        w.startLoop();
        // Thirty intervals are 3000 ms, more than the 20 rounds of 100 ms can fill, so the count
        // shows the cap and not the end of the test's time.
        w.advance(30 * kLoopCloseIntervalMs);
        EXPECT_EQ(w.closes(), std::size_t(kLoopCloseRounds)) << "given up";
    }
}

} // namespace
} // namespace ui

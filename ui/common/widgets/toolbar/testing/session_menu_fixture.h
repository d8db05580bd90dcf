/*
 * Gives the toolbar's builders and handlers a session whose surroundings a test can steer. The
 * constructor replaces the shell's callbacks with ones that record into `connects` or `asked` or
 * answer from `screens`, sets the peer and the core's answers, runs the scheduler and drops the
 * calls made so far. A test then changes the model or the core, builds entries, presses them and
 * runs the scheduler again. The OS-password and login dialogs stay open until a test settles their
 * SharedResult.
 */
#pragma once

// A started remote-desktop session of a Windows peer whose menus are built against the stand-in
// core, with the shell's dialogs recorded, a clipboard in memory and the local screens given by
// the test. Time is virtual.

#include <menu_records.h>
#include <session_menu_shell.h>

#include <fake_clipboard.h>
#include <session_events_fixture.h>
#include <shared_result.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class SessionMenuFixture : public SessionEventsFixture
{
public:
    SessionMenuFixture()
    {
        instance->registry().put<Clipboard>("", clipboard, true);
        auto& shell = sessionMenuShell(*instance);
        shell.connect = [this](SiblingSession session) -> Task<void> {
            connects.push_back(session);
            co_return;
        };
        shell.showRequestElevationDialog = [this](const bridge::SessionId&, OverlayDialogManager&) {
            asked.push_back("elevation");
        };
        shell.showSetOSPassword = [this](OsPasswordDialogRequest request, OverlayDialogManager&) -> Task<void> {
            asked.push_back(std::string("os password, login ") + (request.login ? "on" : "off"));
            // A copy in the coroutine's frame, so the wait does not depend on the lambda's
            // captured this.
            auto closed = osPasswordClosed;
            co_await closed.wait();
        };
        shell.showRestartRemoteDevice = [this](const PeerInfo&, const std::string&, const bridge::SessionId&,
                                               OverlayDialogManager&) { asked.push_back("restart"); };
        shell.showConfirmSwitchSidesDialog = [this](const bridge::SessionId&, const std::string&,
                                                    OverlayDialogManager&) { asked.push_back("switch sides"); };
        shell.showAuditDialog = [this](std::shared_ptr<FFI>) { asked.push_back("audit"); };
        shell.customImageQualityDialog = [this](const bridge::SessionId&, const std::string&, std::shared_ptr<FFI>) {
            asked.push_back("custom quality");
        };
        shell.loginDialog = [this]() -> Task<bool> {
            asked.push_back("login");
            auto answer = loginAnswer;
            const bool ok = co_await answer.wait();
            co_return ok;
        };
        shell.getScreenRectList = [this]() -> Task<std::vector<QRect>> { co_return screens; };

        auto& pi = model().pi();
        pi.platform = "Windows";
        pi.version = "1.2.0";
        // Note needs the account enabled, Switch Sides needs exactly one session and version 1.2.0
        // or later, and Take screenshot needs the text "true"; a test changes one of these to hide
        // its entry.
        core.answer("isDisableAccount", false);
        core.answer("peerGetSessionsCount", 1);
        core.answer("sessionGetCommonSync", "true");
        run();
        // Calls made while the session starts would otherwise mix with the ones a test checks.
        core.clearCalls();
    }

    // The session's toggle as the core keeps it.
    void setToggle(const std::string& name, bool on) { core.setOption("toggle," + session(), name, on ? "Y" : ""); }
    bool toggle(const std::string& name) const
    {
        return !core.option("toggle," + session(), name).value_or("").empty();
    }

    template <class Entry>
    static std::vector<std::string> labels(const std::vector<Entry>& entries)
    {
        std::vector<std::string> out;
        for (const auto& entry : entries) {
            // Chosen at compile time for each record type, so records without a divider member can
            // be listed by the same helper.
            if constexpr (requires { entry.divider; }) {
                out.push_back(entry.divider ? "--" : entry.label);
            } else {
                out.push_back(entry.label);
            }
        }
        return out;
    }
    template <class Entry>
    static const Entry* find(const std::vector<Entry>& entries, const std::string& label)
    {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.label == label; });
        // The pointer leads into the caller's vector and is good only while that vector lives
        // unchanged.
        return it == entries.end() ? nullptr : &*it;
    }

    // Runs a builder's task to its end.
    template <class T>
    T build(Task<T> task)
    {
        std::optional<T> out;
        // Task and result are parameters, not captures: the lambda object dies with this
        // statement, while parameters are kept in the coroutine's frame.
        instance->spawn([](Task<T> task, std::optional<T>& out) -> Task<void> {
            out = co_await std::move(task);
        }(std::move(task), out));
        scheduler->runUntilIdle();
        EXPECT_TRUE(out.has_value()) << "the builder did not finish";
        return out.value_or(T());
    }

    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::vector<SiblingSession> connects;
    std::vector<std::string> asked;
    SharedResult<bool> osPasswordClosed{*scheduler};
    SharedResult<bool> loginAnswer{*scheduler};
    std::vector<QRect> screens{QRect(0, 0, 1920, 1080)};
};

} // namespace ui::testing

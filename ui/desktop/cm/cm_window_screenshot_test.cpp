/*
 * Saves five pictures of the connection-manager window, from the open dock panel to the waiting
 * page, and checks that the files exist; it compares no pixels. shot() settles the window and
 * chooses what to capture, while the test sets up the scenes in three separate fixtures and
 * collects the paths.
 */
#include "cm_card.h"
#include "controlled_panel.h"

#include "testing/window_fixture.h"

#include <screenshot.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace ui::cm {
namespace {

using Json = nlohmann::ordered_json;

// The window as the user sees it: clipped to the card in card mode.
std::string shot(testing::WindowFixture& f, const std::string& name)
{
    // Settling comes before the lookups, since it can replace the card.
    f.settle();
    auto* card = f.manager().card();
    auto* panel = card ? dynamic_cast<ControlledPanel*>(card->card()) : nullptr;
    // A dock panel is captured through its card's child alone; with tabs or the waiting page there
    // is no such panel and the whole window is taken.
    if (panel && panel->card()) {
        return testing::screenshot(*panel->card()->child(), name);
    }
    return testing::screenshot(*f.window(), name);
}

TEST(CmWindowScreenshots, TheFaces)
{
    std::vector<std::string> written;
    {
        testing::WindowFixture f;
        f.add(1, "111", {{"name", "Studio Mac mini"}});
        written.push_back(shot(f, "cm_window_dock_panel"));
        // The offscreen pointer rests where the grab put the card: away from it now.
        dynamic_cast<ControlledPanel*>(f.manager().card()->card())->onExit();
        // Far outside the 92 reveal zone and not at the top, so this pointer does not bring the
        // panel back.
        f.host.channelAnswers["getHostPointer"] = Json{{"dx", 2000}, {"dy", 900}, {"top", false}};
        f.advance(ControlledPanel::kArmMs + 600);
        // Stops here if the panel failed to dock, before a picture is saved under the wrong name.
        ASSERT_TRUE(dynamic_cast<ControlledPanel*>(f.manager().card()->card())->docked());
        written.push_back(shot(f, "cm_window_docked"));
        f.instance->spawn(f.chat().toggleCMChatPage(MessageKey("111", 1)));
        // The toggle runs as a spawned task and is given time to open the chat page before the
        // message arrives.
        f.settle();
        f.instance->spawn(f.chat().receive(1, "Could you open the quarterly report?"));
        written.push_back(shot(f, "cm_window_dock_chat"));
    }
    {
        testing::WindowFixture f;
        // A page 700 wide splits into a card of 540 and a side page of 160, so both are in the
        // picture.
        f.window()->resize(700, 500);
        f.page->parentWidget()->resize(700, 500);
        f.add(1, "111", {{"name", "Studio Mac mini"}});
        f.add(2, "222", {{"is_file_transfer", true}, {"name", "office-laptop"}});
        // Index 1 is the file client; selecting it puts the transfer log on the side page.
        f.server().tabController.jumpTo(1);
        f.settle();
        auto table = f.files().jobTables.at(2);
        CmFileLog running;
        running.id = 1;
        running.state = CmFileLogState::inProgress;
        running.action = CmFileAction::remoteToLocal;
        running.fileName = "/Users/me/Documents/quarterly-report.pdf";
        running.totalSize = 4'000'000;
        // A quarter of totalSize, so the entry shows partial progress.
        running.finishedSize = 1'000'000;
        running.speed = 850'000;
        table->append(running);
        CmFileLog finished = running;
        finished.id = 2;
        finished.state = CmFileLogState::done;
        finished.action = CmFileAction::localToRemote;
        finished.fileName = "/Users/me/Pictures/team.png";
        finished.finishedSize = finished.totalSize = 240'000;
        table->append(finished);
        CmFileLog rename;
        rename.id = 3;
        rename.state = CmFileLogState::done;
        rename.action = CmFileAction::rename;
        rename.fileName = "/Users/me/notes.txt -> notes-old.txt";
        table->append(rename);
        table->refresh();
        written.push_back(shot(f, "cm_window_tabs"));
    }
    {
        testing::WindowFixture f;
        written.push_back(shot(f, "cm_window_waiting"));
    }
    ASSERT_EQ(written.size(), 5u);
    for (const auto& path : written) {
        EXPECT_FALSE(path.empty());
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
}

} // namespace
} // namespace ui::cm

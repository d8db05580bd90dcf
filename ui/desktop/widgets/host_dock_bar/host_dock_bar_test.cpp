/*
 * Tests the dock bar on a bare page, checking texts, buttons, actions and the width animation.
 * Each test describes the bar with a HostDockBarSpec, builds it through Dock::make and reads it
 * back through its accessors or by object name. Time comes from the fixture's scheduler, so the
 * 300 ms change is stepped by hand without waiting.
 */
#include "host_dock_bar.h"

#include <app_harness.h>
#include <connected_toolbar_group.h>
#include <shrink_to_fit_label.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace ui {
namespace {

using testing::InstanceFixture;

// The member order matters: the page is declared after the fixture, so it and the bar it owns are
// destroyed while the instance still exists.
struct Dock
{
    Dock() { fx.init("cm"); }
    HostDockBar* make(HostDockBarSpec spec)
    {
        bar = new HostDockBar(*fx.instance, std::move(spec), &page);
        bar->resize(600, 64);
        page.show();
        settle();
        return bar;
    }
    void settle()
    {
        // Runs due tasks and then carries out the waiting deleteLater calls, which no event loop
        // does here. Otherwise the old button row would survive an update and a search by name
        // could find it first.
        fx.scheduler->runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ToolbarButton* button(const char* name)
    {
        // Looks only inside the current button row. The result is null for a name that isn't
        // there, so optional buttons must be asked for only when offered.
        return bar->findChild<QWidget*>("dockButtons")->findChild<ToolbarButton*>(name);
    }

    InstanceFixture fx;
    QWidget page;
    HostDockBar* bar = nullptr;
};

// The send action does nothing, but being set is enough for the bar to offer the button.
HostDockBarSpec specWith(std::vector<std::string> names, bool sendFiles = true)
{
    HostDockBarSpec spec;
    spec.names = std::move(names);
    if (sendFiles) {
        spec.onSendFiles = [] {};
    }
    return spec;
}

TEST(HostDockBar, NamesText)
{
    struct Case
    {
        std::vector<std::string> names;
        std::string want;
    };
    const Case cases[] = {
        {{}, ""},
        {{"Ann"}, "Ann"},
        {{"Ann", "Bob"}, "Ann and Bob"},
        {{"Ann", "Bob", "Cy"}, "Ann, Bob and Cy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(hostDockNamesText(c.names, "and"), c.want);
    }
}

TEST(HostDockBar, KeysForOneAndForSeveralNames)
{
    Dock one;
    one.make(specWith({"Ann"}));
    EXPECT_EQ(one.bar->statusText().toStdString(), "Ann controls this computer");
    EXPECT_EQ(one.button("sendFilesButton")->accessibleName().toStdString(), "Send files to Ann");
    EXPECT_EQ(one.button("endButton")->accessibleName().toStdString(), "End the session with Ann");
    EXPECT_TRUE(one.button("endButton")->toolTip().isEmpty()) << "the card shows no tooltips";

    Dock two;
    two.make(specWith({"Ann", "Bob"}));
    EXPECT_EQ(two.bar->statusText().toStdString(), "Ann and Bob control this computer");
    EXPECT_EQ(two.button("sendFilesButton")->accessibleName().toStdString(), "Send files");
    EXPECT_EQ(two.button("endButton")->accessibleName().toStdString(), "End all sessions");
    EXPECT_FALSE(two.button("sendFilesButton")->spec().selected);
}

TEST(HostDockBar, GroupAndActions)
{
    Dock d;
    int mic = 0, chat = 0, end = 0, send = 0;
    auto spec = specWith({"Ann"}, false);
    spec.micOn = true;
    spec.chatOpen = false;
    spec.onToggleMic = [&] { ++mic; };
    spec.onToggleChat = [&] { ++chat; };
    spec.onEndSessions = [&] { ++end; };
    // Passes a copy, so the same spec can be changed below and given to `update`.
    d.make(spec);
    auto* group = d.bar->findChild<QWidget*>("dockGroup");
    // The end button sits outside the group, so only microphone and chat count here; the send
    // button later makes it 3.
    EXPECT_EQ(group->findChildren<ToolbarButton*>().size(), 2) << "no send-files button without the action";
    EXPECT_TRUE(d.button("micButton")->spec().selected);
    EXPECT_EQ(d.button("micButton")->accessibleName().toStdString(), "Turn off the microphone");
    EXPECT_FALSE(d.button("chatButton")->spec().selected);
    d.button("micButton")->click();
    d.button("chatButton")->click();
    d.button("endButton")->click();
    EXPECT_EQ(std::tuple(mic, chat, end), std::tuple(1, 1, 1));

    spec.onSendFiles = [&] { ++send; };
    spec.micOn = false;
    d.bar->update(spec);
    // Clears away the old row before the lookups by name that follow.
    d.settle();
    EXPECT_EQ(d.bar->findChild<QWidget*>("dockGroup")->findChildren<ToolbarButton*>().size(), 3);
    EXPECT_EQ(d.button("micButton")->accessibleName().toStdString(), "Turn on the microphone");
    d.button("sendFilesButton")->click();
    EXPECT_EQ(send, 1);
}

TEST(HostDockBar, NamesArePlainText)
{
    Dock d;
    d.make(specWith({"<b>Ann</b>", "<img src=x>"}));
    // The tags must come through letter for letter; a name read as markup would lose them.
    EXPECT_EQ(d.bar->statusText().toStdString(), "<b>Ann</b> and <img src=x> control this computer");
    EXPECT_NE(d.bar->findChild<ShrinkToFitLabel*>("statusLine"), nullptr) << "drawn as text, never markup";
    for (auto* label : d.bar->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(HostDockBar, StatusShownAndHiddenOver300Ms)
{
    Dock d;
    auto spec = specWith({"Ann", "Bob", "Cy"});
    d.make(spec);
    const int shown = d.bar->statusWidth();
    // The sum is the dot, its gap and the two margins, 36 in all. A larger width shows that the
    // text was measured too.
    EXPECT_GT(shown, 8 + 8 + 4 + 16);
    EXPECT_EQ(d.bar->statusText().toStdString(), "Ann, Bob and Cy control this computer");

    spec.statusShown = false;
    d.bar->update(spec);
    // The text goes at once, before any time passes; only the width takes the 300 ms.
    EXPECT_EQ(d.bar->statusText(), QString());
    // Half of the duration, where the width must lie strictly between the two ends.
    d.fx.scheduler->advance(150);
    EXPECT_GT(d.bar->statusWidth(), 0);
    EXPECT_LT(d.bar->statusWidth(), shown);
    d.fx.scheduler->advance(150);
    EXPECT_EQ(d.bar->statusWidth(), 0) << "empty after 300 ms";

    spec.statusShown = true;
    d.bar->update(spec);
    d.fx.scheduler->advance(300);
    // The same names give the same target again, so the width returns exactly to its first value.
    EXPECT_EQ(d.bar->statusWidth(), shown);
}

} // namespace
} // namespace ui

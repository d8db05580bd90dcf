#include "card_choice.h"
#include "dock_reveal_tracker.h"
#include "opacity_step.h"
#include "width_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ui::cm {
namespace {

// One client per letter: r waiting, a authorised, d ended remote clients; f a file transfer.
std::vector<Client> clients(const std::string& kinds)
{
    std::vector<Client> list;
    for (char kind : kinds) {
        Client client;
        client.id = int(list.size()) + 1;
        client.authorized = kind == 'a' || kind == 'f';
        client.disconnected = kind == 'd';
        client.isFileTransfer = kind == 'f';
        list.push_back(client);
    }
    return list;
}

TEST(CmCardChoice, Table)
{
    struct Case
    {
        const char* kinds;
        const char* mode;
        int card; // index, -1 for none
    };
    for (const Case c : {
             Case{"", "", -1},
             Case{"raf", "", -1}, // any other kind: tabs
             Case{"f", "", -1},
             Case{"arr", "", 1}, // the first waiting one, in "click" mode
             Case{"arr", "click", 1},
             Case{"rar", "password", 1}, // password mode: nobody waits for a click, last authorised
             Case{"aardr", "password", 1},
             Case{"ada", "", 2}, // the last authorised live one
             Case{"dra", "password", 2},
             Case{"rd", "password", 0}, // the last live one
             Case{"ddd", "", 2},        // all ended: the last of the list
             Case{"d", "", 0},
         }) {
        SCOPED_TRACE(std::string(c.kinds) + " / " + c.mode);
        EXPECT_EQ(cmCardIndex(clients(c.kinds), c.mode), c.card);
    }
}

TEST(CmWidthSplit, TheCardKeeps540LessABorderOfAtMost50)
{
    struct Case
    {
        int width, card, side;
        bool sideShown;
    };
    for (const Case c :
         {Case{540, 540, 0, false}, Case{560, 540, 20, true}, Case{600, 540, 60, true}, Case{650, 490, 160, true},
          Case{700, 540, 160, true}, Case{800, 540, 260, true}, Case{500, 500, 0, false}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(cmWidthSplit(c.width), (CmWidthSplit{c.card, c.side, c.sideShown}));
    }
}

TEST(CmDockReveal, Table)
{
    DockRevealTracker tracker;
    EXPECT_DOUBLE_EQ(tracker.zone(), 92);
    // No offset forgets the entry.
    EXPECT_FALSE(tracker.update(std::nullopt, false, 0));
    // At the top within 92 horizontally: at once, and the entry time is not touched.
    EXPECT_TRUE(tracker.update(PointerOffset{92, -400}, true, 10));
    EXPECT_FALSE(tracker.enteredMs());
    EXPECT_FALSE(tracker.update(PointerOffset{93, -400}, true, 10));
    // Resting within the zone: not at 0.9 s, at 1 s.
    EXPECT_FALSE(tracker.update(PointerOffset{30, 40}, false, 1000));
    EXPECT_FALSE(tracker.update(PointerOffset{50, 60}, false, 1900));
    EXPECT_TRUE(tracker.update(PointerOffset{0, 92}, false, 2000));
    // Leaving forgets; re-entering waits a whole second again.
    EXPECT_FALSE(tracker.update(PointerOffset{70, 70}, false, 2100)); // length 99 > 92
    EXPECT_FALSE(tracker.enteredMs());
    EXPECT_FALSE(tracker.update(PointerOffset{10, 10}, false, 2200));
    EXPECT_FALSE(tracker.update(PointerOffset{10, 10}, false, 3100));
    EXPECT_TRUE(tracker.update(PointerOffset{10, 10}, false, 3200));
    // No answer in between forgets too; NaN counts as no answer.
    EXPECT_FALSE(tracker.update(std::nullopt, false, 3300));
    EXPECT_FALSE(tracker.update(PointerOffset{10, 10}, false, 3400));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(tracker.update(PointerOffset{nan, 0}, true, 4400));
    EXPECT_FALSE(tracker.enteredMs());
}

TEST(CmDockOpacity, TheStepIsATwentiethHalvesUpAndNeverRepeats)
{
    EXPECT_DOUBLE_EQ(opacityStep(0.025), 0.05);
    EXPECT_DOUBLE_EQ(opacityStep(0.024), 0.0);
    EXPECT_DOUBLE_EQ(opacityStep(0.975), 1.0);
    EXPECT_DOUBLE_EQ(opacityStep(0.51), 0.5);
    OpacityStepper stepper;
    EXPECT_FALSE(stepper.next(1.0)) << "1 is where the window starts";
    int changes = 0;
    std::optional<double> last;
    for (int i = 1000; i >= 0; --i) {
        if (auto step = stepper.next(i / 1000.0)) {
            EXPECT_NE(step, last);
            last = step;
            ++changes;
        }
    }
    EXPECT_EQ(changes, 20);
    stepper.forget();
    EXPECT_EQ(stepper.next(0.0), 0.0) << "forgotten: the same value applies again";
}

} // namespace
} // namespace ui::cm

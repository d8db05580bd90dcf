/*
 * Checks how a mounted card turns its child's laid-out size into clips of the window. Each test
 * builds a fixture with the shell installed and an empty host log, mounts cards of a fixed size,
 * and counts the setWindowClip and forceRepaint lines that the host recorded. The per-window
 * record from cmCardFit is read beside the log, because the last size, the last radius and the
 * reveal callback outlive a single card.
 */
#include "card_rules.h"
#include "cm_card.h"

#include "testing/card_fixture.h"

#include <startup.h>

#include <gtest/gtest.h>

namespace ui::cm {
namespace {

using testing::CardFixture;

struct Fit : CardFixture
{
    Fit()
    {
        // The log is emptied after the install, so lines logged by the install itself don't shift
        // the counts and clips()[0] is the first card's clip.
        installCmShell(*instance);
        host.log.clear();
    }
    CmCard* card(double radius, QSize size)
    {
        auto* child = new QWidget;
        child->setFixedSize(size);
        return mount(new CmCard(*instance, radius, child));
    }
    std::vector<std::string> clips() const { return host.logOf("host: setWindowClip"); }
    std::size_t repaints() const { return host.logOf("host: forceRepaint").size(); }
};

TEST(CmCardFit, TheBoundIsTheWindowsSize)
{
    EXPECT_EQ(kCardBoundWidth, int(kCmWidth));
    EXPECT_EQ(kCardBoundHeight, int(kCmHeight));
    EXPECT_EQ(kCmCardInset, 0);
}

TEST(CmCardFit, TheClipRadiusIsAtMostHalfTheShorterSide)
{
    // Half of the shorter side, 40 / 2 = 20, caps the 999; 16 lies under that cap and stays; for
    // 30 x 400 the width is the shorter side, so 28 becomes 15.
    EXPECT_DOUBLE_EQ(clipRadius(999, 300, 40), 20);
    EXPECT_DOUBLE_EQ(clipRadius(16, 300, 40), 16);
    EXPECT_DOUBLE_EQ(clipRadius(28, 30, 400), 15);

    Fit f;
    f.card(999, {300, 40});
    ASSERT_EQ(f.clips().size(), 1u);
    EXPECT_EQ(f.clips()[0], R"(host: setWindowClip {"width":300.0,"height":40.0,"radius":20.0,"top":0.0})");
    EXPECT_EQ(cmCardFit(*f.instance).lastCardSize, QSize(300, 40));
    // The record holds the radius after the cap, 20 and not the 999 asked for.
    EXPECT_DOUBLE_EQ(cmCardFit(*f.instance).lastCardRadius, 20);
}

TEST(CmCardFit, OneClipPerSizeAndARepaintOnlyAfterACardsFirstReport)
{
    Fit f;
    auto* card = f.card(24, {320, 80});
    EXPECT_EQ(f.clips().size(), 1u);
    EXPECT_EQ(f.repaints(), 1u);
    // Laid out again at the same size.
    card->child()->updateGeometry();
    // One pixel more height makes the card lay out again while its child stays 320 x 80, so there
    // is no new size to report.
    card->resize(card->width(), card->height() + 1);
    f.settle();
    card->repaint();
    f.settle();
    EXPECT_EQ(f.clips().size(), 1u);

    card->child()->setFixedSize(320, 120);
    f.settle();
    ASSERT_EQ(f.clips().size(), 2u);
    EXPECT_EQ(f.clips()[1], R"(host: setWindowClip {"width":320.0,"height":120.0,"radius":24.0,"top":0.0})");
    EXPECT_EQ(f.repaints(), 1u) << "only after the first report of a card";

    // Same window, second card: the repaint flag belongs to the card, so the count rises from 1 to
    // 2.
    f.card(24, {200, 60});
    EXPECT_EQ(f.repaints(), 2u) << "a new card repaints once more";
}

TEST(CmCardFit, ACardTallerThan500ReportsAtMost500)
{
    Fit f;
    auto* card = f.card(28, {300, 800});
    // Only the height is cut, from 800 to 500; the width of 300 is under the bound of 540.
    EXPECT_EQ(cmCardFit(*f.instance).lastCardSize, QSize(300, 500));
    ASSERT_EQ(f.clips().size(), 1u);
    EXPECT_EQ(f.clips()[0], R"(host: setWindowClip {"width":300.0,"height":500.0,"radius":28.0,"top":0.0})");
    EXPECT_EQ(card->child()->x(), (card->width() - 300) / 2) << "top centre";
    EXPECT_EQ(card->child()->y(), 0);
}

TEST(CmCardFit, FittedReachesTheRevealLatchAfterTheClip)
{
    Fit f;
    auto& record = cmCardFit(*f.instance);
    std::vector<std::size_t> clipsWhenFitted;
    // The wrapper keeps the callback installed by the shell and calls it, or cmFitted would not be
    // set. It counts the clips before that call, so a value of 1 proves the clip was sent first.
    record.onFitted = [&f, &clipsWhenFitted, latch = record.onFitted] {
        clipsWhenFitted.push_back(f.clips().size());
        latch();
    };
    f.host.channelAnswers["setWindowClip"] = true;
    EXPECT_FALSE(cmWindowState(*f.instance).cmFitted);
    f.card(24, {300, 60});
    EXPECT_EQ(clipsWhenFitted, std::vector<std::size_t>{1});
    EXPECT_TRUE(cmWindowState(*f.instance).cmFitted);

    // A failing clip is the channel's to log; the card goes on.
    f.host.channelFailures["setWindowClip"] = "no window";
    f.card(24, {200, 50});
    EXPECT_EQ(clipsWhenFitted.size(), 2u);
}

TEST(CmCardFit, ReapplyFitResendsTheLastClipOnlyAfterAReport)
{
    Fit f;
    f.instance->spawn(reapplyFit(*f.instance));
    f.settle();
    EXPECT_TRUE(f.clips().empty());
    f.card(999, {300, 40});
    f.instance->spawn(reapplyFit(*f.instance));
    f.settle();
    ASSERT_EQ(f.clips().size(), 2u);
    EXPECT_EQ(f.clips()[1], f.clips()[0]);
}

} // namespace
} // namespace ui::cm

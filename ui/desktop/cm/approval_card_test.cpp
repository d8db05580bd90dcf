#include "approval_card.h"

#include "testing/card_fixture.h"
#include "testing/paint_counter.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>

namespace ui::cm {
namespace {

using testing::CardFixture;

struct Approval : CardFixture
{
    Approval()
    {
        server().approveMode = "click";
        hold(5, "512384907", {{"authorized", false}, {"name", "<b>Anna</b> Berg"}});
        // Drops the calls recorded during setup, so refusals() counts only what happens once the
        // card exists.
        core.clearCalls();
        card = mount(new ApprovalCard(*instance, server(), 5));
    }
    std::size_t refusals() const { return core.callCount("cmCloseConnection"); }

    ApprovalCard* card;
};

TEST(CmApprovalCard, WithoutAPressTheConnectionIsRefusedOnceAt30s)
{
    Approval f;
    // Painted as plain text: the peer's name is no markup.
    EXPECT_EQ(f.card->title(), "<b>Anna</b> Berg wants to control this computer");
    EXPECT_EQ(f.card->idText(), "ID 512 384 907");
    // One millisecond short of the end, so the next step pins the exact moment of the refusal.
    f.advance(29999);
    EXPECT_EQ(f.refusals(), 0u);
    f.advance(1);
    EXPECT_EQ(f.refusals(), 1u);
    EXPECT_EQ(f.core.calls().back(), "cmCloseConnection(5)");
    f.advance(60000);
    EXPECT_EQ(f.refusals(), 1u) << "never twice";
}

TEST(CmApprovalCard, TheDenyButtonFillsOverThe30s)
{
    Approval f;
    EXPECT_DOUBLE_EQ(f.card->denyButton().fill(), 0.0);
    f.advance(15000);
    // The fill moves in frames of 16 ms.
    EXPECT_NEAR(f.card->denyButton().fill(), 0.5, double(ScheduledAnimation::kFrameMs) / ApprovalCard::kCountdownMs);
    f.advance(15000);
    EXPECT_DOUBLE_EQ(f.card->denyButton().fill(), 1.0);
}

TEST(CmApprovalCard, ACountdownFrameRepaintsTheDenyButtonAlone)
{
    Approval f;
    testing::PaintCounter card, deny;
    card.watch(*f.card->child());
    deny.watch(f.card->denyButton());
    f.advance(10 * ScheduledAnimation::kFrameMs);
    EXPECT_GT(deny.paints, 0);
    EXPECT_EQ(card.paints, 0) << "the surface and its texts stay as they were";
}

TEST(CmApprovalCard, TheCountdownsFramesAddUpToTheButtonAWholePaintDraws)
{
    Approval f;
    auto& deny = f.card->denyButton();
    // Frames of a few columns each, until the bar's edge crossed the label and the button's end.
    std::int64_t elapsed = 0;
    for (const std::int64_t until : {7000, 15000, 30000}) {
        // Each 250 ms step moves the bar by 1/120 of the button's width. If setFill marked too few
        // columns, stale pixels would remain and the comparison below would count them.
        for (; elapsed < until; elapsed += 250) {
            f.advance(250);
        }
        // Reads the window's own buffer, which holds the result of the partial repaints; grab()
        // below paints the button afresh and would hide their mistakes.
        auto* shown = dynamic_cast<QImage*>(f.window()->backingStore()->paintDevice());
        ASSERT_TRUE(shown);
        const qreal ratio = shown->devicePixelRatio();
        // The buffer is in device pixels, so position and size are scaled by the ratio before
        // copying.
        const QRect at(QPointF(deny.mapTo(f.window(), QPoint()) * ratio).toPoint(), deny.size() * ratio);
        const QImage framed = shown->copy(at).convertToFormat(QImage::Format_ARGB32);
        const QImage whole = deny.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(framed.size(), whole.size());
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                differing += framed.pixel(x, y) != whole.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0) << "at " << until << " ms, fill " << deny.fill();
    }
}

TEST(CmApprovalCard, ARefusedPressResumesTheCountdownSoTheRefusalStillComesAt30sOfCountdown)
{
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        Approval f;
        f.advance(10000);
        // 120 ms is still refused and 121 ms, used in the tests below, is accepted, so together
        // they pin the limit from both sides.
        f.clickTimeBefore(120);
        f.click(allow ? static_cast<QWidget*>(&f.card->allowButton()) : &f.card->denyButton());
        EXPECT_TRUE(f.card->countdown().paused()) << "held while the gate decides";
        f.advance(5000);
        EXPECT_FALSE(f.card->countdown().paused());
        // 15000 ms have passed and 120 of them were held, so the fill is 14880 / 30000 = 0.496,
        // give or take one frame.
        EXPECT_NEAR(f.card->denyButton().fill(), (15000.0 - 120) / 30000, 16.0 / 30000) << "held for the check only";
        EXPECT_EQ(f.core.callCount("cmLoginRes"), 0u);
        EXPECT_EQ(f.refusals(), 0u);
        // The press held the countdown for the 120 ms of the check: 30 s of countdown end at 30.12 s.
        f.advance(15119);
        // 10000 + 5000 + 15119 = 30119 ms, one short of the 30120 at which the refusal is due.
        EXPECT_EQ(f.refusals(), 0u);
        f.advance(1);
        EXPECT_EQ(f.refusals(), 1u);
    }
}

TEST(CmApprovalCard, AnAcceptedClickStopsTheCountdownAndAnswersTheLogin)
{
    Approval f;
    f.advance(10000);
    f.clickTimeBefore(121);
    f.click(&f.card->allowButton());
    f.advance(200);
    const auto calls = f.core.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "cmLoginRes(5, true)"), calls.end());
    EXPECT_TRUE(f.server().findClient(5)->authorized);
    // Goes well past the 30 s mark, so a countdown that was only paused and later resumed would
    // show up as a refusal.
    f.advance(60000);
    EXPECT_EQ(f.refusals(), 0u);
    EXPECT_FALSE(f.card->countdown().running());
}

TEST(CmApprovalCard, AnAcceptedDenyRefusesAtOnceAndOnlyOnce)
{
    Approval f;
    f.clickTimeBefore(121);
    f.click(&f.card->denyButton());
    f.advance(200);
    EXPECT_EQ(f.refusals(), 1u);
    f.advance(60000);
    EXPECT_EQ(f.refusals(), 1u);
}

TEST(CmApprovalCard, ACardRemovedBefore30sSendsNothing)
{
    Approval f;
    f.advance(20000);
    // Deleted 10 s before the refusal is due; the advance after it would expose a timer that
    // outlived the card.
    delete f.card;
    f.advance(60000);
    EXPECT_EQ(f.refusals(), 0u);
}

} // namespace
} // namespace ui::cm

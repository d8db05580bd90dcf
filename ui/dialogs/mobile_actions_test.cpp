/*
 * Checks the bar's arithmetic on plain numbers, then builds a real bar in a window fixture to see
 * a stored position corrected and the size follow the scale.
 */
#include "mobile_actions.h"

#include <draggable_positions.h>
#include <window_fixture.h>

#include <memory>

namespace ui {
namespace {

TEST(DialogManagerMobileBar, ScaleFloorAndDefaultPosition)
{
    EXPECT_DOUBLE_EQ(mobileActionsScale(1.0), 2.0);
    EXPECT_DOUBLE_EQ(mobileActionsScale(0.4), 0.85) << "never below 0.85";
    // 0.425 doubled is exactly the floor, the point where both arguments of the maximum meet.
    EXPECT_DOUBLE_EQ(mobileActionsScale(0.425), 0.85);
    const QPointF at = mobileActionsDefaultPosition(QSizeF(800, 600), 2.0);
    EXPECT_DOUBLE_EQ(at.x(), 200);
    EXPECT_DOUBLE_EQ(at.y(), 350);
    const QPointF small = mobileActionsDefaultPosition(QSizeF(1000, 700), 0.85);
    EXPECT_DOUBLE_EQ(small.x(), (1000 - 170) / 2.0);
    EXPECT_DOUBLE_EQ(small.y(), 700 - 125 * 0.85);
}

class DialogManagerMobileBarEntry : public testing::WindowFixture
{
protected:
    std::shared_ptr<FFI> sessionRoot = FFI::create(*instance);
    FFI& session = *sessionRoot;
};

TEST_F(DialogManagerMobileBarEntry, AStoredPlaceIsKeptOnScreenAndTheScaleHasItsFloor)
{
    session.canvasModel.scale = 0.3;
    auto& position = DraggablePositions::of(*instance).mobileActions;
    // Valid but far outside the 800 x 600 view, so the entry must adjust this place and not
    // replace it with the default.
    position.update(QPointF(5000, 5000));
    std::unique_ptr<QWidget> bar(makeMobileActionsOverlayEntry(*instance, {}, session, QSizeF(800, 600)));
    // 170 x 38.25 at the floor scale 0.85, with 28 px free at the bottom.
    EXPECT_EQ(position.position(), QPointF(800 - 170, 600 - 28 - 38.25));
    // Widget sizes are whole pixels, so the height of 38.25 becomes 38.
    EXPECT_EQ(bar->size(), QSize(170, 38));
}

} // namespace
} // namespace ui

// The custom image quality sliders (ranges, fallbacks, "More", the debounced setters) and the
// text form of stored reals.

#include <real_text.h>
#include <setting_widgets.h>

#include <app_harness.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSlider>

#include <memory>
#include <vector>

namespace ui {
namespace {

using testing::InstanceFixture;

TEST(RealText, ShortestRoundTripWithAPointForWholeValues)
{
    // Whole values gain ".0", while 0.1 must come out in its shortest form and not with the digits
    // of its binary approximation.
    const std::pair<double, const char*> cases[] = {
        {55, "55.0"}, {100, "100.0"}, {37.5, "37.5"}, {0.1, "0.1"}, {2000, "2000.0"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(realText(value), text) << value;
    }
}

// Collects what the setters receive, so a test can tell how many writes happened as well as their
// values.
struct Quality
{
    Quality() { f.init("main"); }
    CustomImageQualityWidget* make(double quality, double fps, bool withSetters = true)
    {
        CustomImageQualityWidget::Options options;
        options.initQuality = quality;
        options.initFps = fps;
        if (withSetters) {
            options.setQuality = [this](double v) { qualities.push_back(v); };
            options.setFps = [this](double v) { fpses.push_back(v); };
        }
        // A second call deletes the widget of the first, so pointers from earlier calls must not
        // be used afterwards.
        widget.reset(new CustomImageQualityWidget(*f.instance, options));
        return widget.get();
    }
    // Declared before `widget` and so destroyed after it: the widget's debouncers use this
    // fixture's scheduler.
    InstanceFixture f;
    std::unique_ptr<CustomImageQualityWidget> widget;
    std::vector<double> qualities;
    std::vector<double> fpses;
};

TEST(CustomImageQuality, OutOfRangeValuesShowTheDefaultsWithoutWritingThem)
{
    // The first two rows lie below and above both ranges. 150 is valid because `showMoreQuality`
    // is on by default, and 10 with 5 shows that the lower limits are included.
    const std::tuple<double, double, QString, QString> cases[] = {
        {5, 3, "50%", "30"}, {2500, 200, "50%", "30"}, {150, 60, "150%", "60"}, {10, 5, "10%", "5"}};
    for (const auto& [quality, fps, shownQuality, shownFps] : cases) {
        Quality t;
        auto* w = t.make(quality, fps);
        EXPECT_EQ(w->qualityText(), shownQuality) << quality;
        EXPECT_EQ(w->fpsText(), shownFps) << fps;
        // Twice the debounce time, so a write scheduled during construction would have arrived.
        t.f.scheduler->advance(2000);
        EXPECT_TRUE(t.qualities.empty());
        EXPECT_TRUE(t.fpses.empty());
    }
}

TEST(CustomImageQuality, SliderRangesAndSteps)
{
    Quality t;
    auto* w = t.make(80, 30);
    EXPECT_FALSE(w->more());
    EXPECT_EQ(w->qualitySlider().minimum(), 10);
    EXPECT_EQ(w->qualitySlider().maximum(), 100);
    EXPECT_EQ(w->qualitySlider().singleStep(), 5);
    ASSERT_NE(w->fpsSlider(), nullptr);
    EXPECT_EQ(w->fpsSlider()->minimum(), 5);
    EXPECT_EQ(w->fpsSlider()->maximum(), 120);
    EXPECT_EQ(w->fpsSlider()->singleStep(), 5);
    // The toggled signal runs onMoreChanged, which lays out the slider again; 80 fits both ranges
    // and therefore keeps its position.
    w->moreBox()->setChecked(true);
    EXPECT_EQ(w->qualitySlider().maximum(), 2000);
    EXPECT_EQ(w->qualitySlider().singleStep(), 10);
    EXPECT_EQ(w->qualitySlider().value(), 80);
}

TEST(CustomImageQuality, ClearingMoreMovesTo100AndWritesItOnceAfterASecond)
{
    Quality t;
    auto* w = t.make(150, 30);
    ASSERT_TRUE(w->more());
    EXPECT_TRUE(w->moreBox()->isChecked());
    w->moreBox()->setChecked(false);
    EXPECT_EQ(w->qualityText(), "100%");
    // 999 ms and then 1 ms pin the delay to exactly one second; the 5000 ms that follow show that
    // the write is not repeated.
    t.f.scheduler->advance(999);
    EXPECT_TRUE(t.qualities.empty());
    t.f.scheduler->advance(1);
    EXPECT_EQ(t.qualities, std::vector<double>{100});
    t.f.scheduler->advance(5000);
    EXPECT_EQ(t.qualities, std::vector<double>{100});
    w->onMoreChanged(std::nullopt);
    t.f.scheduler->advance(5000);
    EXPECT_EQ(t.qualities.size(), 1u) << "an absent flag is ignored";
}

TEST(CustomImageQuality, SlidersDebounceToTheLastValueAndAreInertWithoutSetters)
{
    Quality t;
    auto* w = t.make(50, 30);
    w->qualitySlider().setValue(60);
    t.f.scheduler->advance(500);
    // Arrives within the first delay, so 60 is never handed over. 72 snaps to 10 + 12 * 5 = 70,
    // and the frame rate 61 to 5 + 11 * 5 = 60.
    w->qualitySlider().setValue(72);
    w->fpsSlider()->setValue(61);
    t.f.scheduler->advance(1000);
    EXPECT_EQ(t.qualities, std::vector<double>{70}) << "snapped to its step, once";
    EXPECT_EQ(t.fpses, std::vector<double>{60});

    // Replaces the first widget, so `w` is no longer valid from here on.
    auto* fixed = t.make(50, 30, false);
    EXPECT_FALSE(fixed->qualitySlider().isEnabled());
    EXPECT_FALSE(fixed->fpsSlider()->isEnabled());
}

} // namespace
} // namespace ui

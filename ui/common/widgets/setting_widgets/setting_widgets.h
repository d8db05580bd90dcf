#pragma once

// Setting views shared by the settings page and the session dialogs: the custom image quality
// and frame-rate sliders, and the text form of a stored real.

#include <rx.h>
#include <scheduler.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QSlider;

namespace ui {

// The quality row (slider, value with "%", "Bitrate", and the "More" box when `showMoreQuality`)
// and, when `showFps`, the frame-rate row. An initial value out of range shows the default (50 %,
// 30 fps) without writing it. Each slider feeds a 1 s debouncer that hands the latest value to
// its setter; an absent setter leaves its slider inert.
class CustomImageQualityWidget : public QWidget
{
public:
    static constexpr double kMinQuality = 10;
    static constexpr double kMaxQuality = 100;
    static constexpr double kMaxMoreQuality = 2000;
    static constexpr double kDefaultQuality = 50;
    static constexpr double kMinFps = 5;
    static constexpr double kMaxFps = 120;
    static constexpr double kDefaultFps = 30;
    static constexpr std::int64_t kDebounceMs = 1000;

    struct Options
    {
        double initQuality = kDefaultQuality;
        double initFps = kDefaultFps;
        std::function<void(double)> setQuality{};
        std::function<void(double)> setFps{};
        bool showFps = true;
        bool showMoreQuality = true;
    };

    CustomImageQualityWidget(UiInstance& instance, Options options, QWidget* parent = nullptr);

    double quality() const { return m_quality.get(); }
    double fps() const { return m_fps.get(); }
    bool more() const { return m_more.get(); }
    QSlider& qualitySlider() { return *m_qualitySlider; }
    // None without `showFps`.
    QSlider* fpsSlider() { return m_fpsSlider; }
    // None without `showMoreQuality`.
    QCheckBox* moreBox() { return m_moreBox; }
    QString qualityText() const;
    QString fpsText() const;
    // What the "More" box does; an absent flag is ignored.
    void onMoreChanged(std::optional<bool> flag);

private:
    void layoutQualitySlider();
    void moveQuality(double value);
    void moveFps(double value);

    Options m_options;
    Rx<double> m_quality;
    Rx<double> m_fps;
    Rx<bool> m_more;
    Debouncer m_qualityDebouncer;
    Debouncer m_fpsDebouncer;
    QSlider* m_qualitySlider;
    QLabel* m_qualityValue;
    QSlider* m_fpsSlider = nullptr;
    QLabel* m_fpsValue = nullptr;
    QCheckBox* m_moreBox = nullptr;
};

// The view as the settings section and the custom-quality dialog call it.
inline QWidget* customImageQualityWidget(UiInstance& instance, CustomImageQualityWidget::Options options)
{
    return new CustomImageQualityWidget(instance, std::move(options));
}

} // namespace ui

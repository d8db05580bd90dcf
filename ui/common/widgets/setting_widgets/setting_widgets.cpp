/*
 * Builds the sliders and turns their movement into delayed setter calls. A moved slider is first
 * snapped to a division; the result is then stored, shown in the label and handed over by a
 * debouncer that reads the stored value only when it fires. Changing "More" ends in the same
 * quality debouncer, but first limits the value and lays out the slider again with its signals
 * blocked. The stored value, not the slider position, is what the label and the setter use.
 */
#include "setting_widgets.h"

#include <translate_options.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace ui {
namespace {

// A slider from `min` to `max` in `divisions` equal steps; positions are the values themselves.
QSlider* divisionSlider(double min, double max, int divisions, double value)
{
    auto* slider = new QSlider(Qt::Horizontal);
    // (100 - 10) / 18 and (120 - 5) / 23 both give 5. Positions are integers, so a span that does
    // not divide evenly would get a rounded step.
    const int step = int(std::lround((max - min) / divisions));
    slider->setRange(int(min), int(max));
    slider->setSingleStep(step);
    slider->setPageStep(step);
    slider->setTickInterval(step);
    // Must follow setRange, since a slider clamps its value to the range it has at that moment.
    slider->setValue(int(std::lround(value)));
    return slider;
}

// The division nearest to `value`.
int snapped(const QSlider& slider, int value)
{
    // Keeps the division below from dividing by zero. With minimum 10 and step 5, 72 gives 62 / 5
    // = 12.4, rounded to 12, so 70; 73 gives 12.6, so 75.
    const int step = std::max(1, slider.singleStep());
    return slider.minimum() + int(std::lround(double(value - slider.minimum()) / step)) * step;
}

// Without a fixed format QLabel guesses, and a text that looks like markup would be rendered as
// rich text.
QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

CustomImageQualityWidget::CustomImageQualityWidget(UiInstance& instance, Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_qualityDebouncer(instance.scheduler(), kDebounceMs)
    , m_fpsDebouncer(instance.scheduler(), kDebounceMs)
{
    setObjectName("customImageQuality");
    const double upper = m_options.showMoreQuality ? kMaxMoreQuality : kMaxQuality;
    double quality = m_options.initQuality;
    // Written as a negated range test so that NaN, which fails both comparisons, also gets the
    // default. 150 is accepted only with `showMoreQuality`; otherwise the limit is 100 and 50 is
    // shown.
    if (!(quality >= kMinQuality && quality <= upper)) {
        quality = kDefaultQuality;
    }
    double fps = m_options.initFps;
    if (!(fps >= kMinFps && fps <= kMaxFps)) {
        fps = kDefaultFps;
    }
    m_quality.set(quality);
    m_fps.set(fps);
    m_more.set(quality > kMaxQuality);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* qualityRow = new QHBoxLayout;
    m_qualitySlider = divisionSlider(kMinQuality, kMaxQuality, 18, quality);
    m_qualitySlider->setObjectName("qualitySlider");
    // The slider was just made with a maximum of 100, which clamps an initial 150. This widens the
    // range and restores the position from `m_quality`, so `m_quality` and `m_more` must be set by
    // now.
    layoutQualitySlider();
    m_qualitySlider->setEnabled(bool(m_options.setQuality));
    m_qualityValue = plainLabel(qualityText());
    m_qualityValue->setObjectName("qualityValue");
    m_qualityValue->setMinimumWidth(48);
    qualityRow->addWidget(m_qualitySlider, 1);
    qualityRow->addWidget(m_qualityValue);
    qualityRow->addWidget(plainLabel(QString::fromStdString(translate(instance, "Bitrate"))));
    if (m_options.showMoreQuality) {
        m_moreBox = new QCheckBox(QString::fromStdString(translate(instance, "More")));
        m_moreBox->setObjectName("moreQuality");
        m_moreBox->setChecked(m_more.get());
        // Connected after setChecked, or an initially set box would run onMoreChanged and schedule
        // a write during construction.
        connect(m_moreBox, &QCheckBox::toggled, this, [this](bool on) { onMoreChanged(on); });
        qualityRow->addWidget(m_moreBox);
    }
    column->addLayout(qualityRow);
    // Connected after the initial position is set, so construction writes nothing and an initial
    // value between divisions, such as 37, stays until the slider moves.
    connect(m_qualitySlider, &QSlider::valueChanged, this, [this](int value) {
        const int snap = snapped(*m_qualitySlider, value);
        if (snap != value) {
            // Emits valueChanged again with a value already on a division, so the nested call goes
            // on to moveQuality and the outer one stops here.
            m_qualitySlider->setValue(snap);
            return;
        }
        moveQuality(snap);
    });

    if (m_options.showFps) {
        auto* fpsRow = new QHBoxLayout;
        m_fpsSlider = divisionSlider(kMinFps, kMaxFps, 23, fps);
        m_fpsSlider->setObjectName("fpsSlider");
        m_fpsSlider->setEnabled(bool(m_options.setFps));
        m_fpsValue = plainLabel(fpsText());
        m_fpsValue->setObjectName("fpsValue");
        m_fpsValue->setMinimumWidth(48);
        fpsRow->addWidget(m_fpsSlider, 1);
        fpsRow->addWidget(m_fpsValue);
        fpsRow->addWidget(plainLabel(QString::fromStdString(translate(instance, "FPS"))));
        column->addLayout(fpsRow);
        connect(m_fpsSlider, &QSlider::valueChanged, this, [this](int value) {
            const int snap = snapped(*m_fpsSlider, value);
            if (snap != value) {
                m_fpsSlider->setValue(snap);
                return;
            }
            moveFps(snap);
        });
    }
}

QString CustomImageQualityWidget::qualityText() const
{
    return QString::number(std::lround(m_quality.get())) + "%";
}

QString CustomImageQualityWidget::fpsText() const
{
    return QString::number(std::lround(m_fps.get()));
}

// 10 to 100 in 18 steps, or 10 to 2000 in 199 while "More" is set.
void CustomImageQualityWidget::layoutQualitySlider()
{
    // setRange can clamp the position and emit valueChanged, which would overwrite `m_quality` and
    // schedule a write.
    const QSignalBlocker quiet(m_qualitySlider);
    const bool more = m_more.get();
    const int step = more ? 10 : 5;
    m_qualitySlider->setRange(int(kMinQuality), int(more ? kMaxMoreQuality : kMaxQuality));
    m_qualitySlider->setSingleStep(step);
    m_qualitySlider->setPageStep(step);
    m_qualitySlider->setTickInterval(step);
    m_qualitySlider->setValue(int(std::lround(m_quality.get())));
}

void CustomImageQualityWidget::moveQuality(double value)
{
    m_quality.set(value);
    m_qualityValue->setText(qualityText());
    // A disabled slider can still be moved by setValue; the stored value and the label then
    // follow, but nothing is written.
    if (!m_options.setQuality) {
        return;
    }
    m_qualityDebouncer.call([this] { m_options.setQuality(m_quality.get()); });
}

// Uses `m_fpsValue` without a check: the only caller is the handler of the frame-rate slider,
// which is created together with that label.
void CustomImageQualityWidget::moveFps(double value)
{
    m_fps.set(value);
    m_fpsValue->setText(fpsText());
    if (!m_options.setFps) {
        return;
    }
    m_fpsDebouncer.call([this] { m_options.setFps(m_fps.get()); });
}

void CustomImageQualityWidget::onMoreChanged(std::optional<bool> flag)
{
    if (!flag) {
        return;
    }
    m_more.set(*flag);
    // Clearing turns 1500 into 100 but leaves 80 alone; setting the flag never changes the value.
    if (!*flag && m_quality.get() > kMaxQuality) {
        m_quality.set(kMaxQuality);
    }
    // Differs only when the call did not come from the box itself. The blocked signal keeps the
    // box from calling back into this method.
    if (m_moreBox && m_moreBox->isChecked() != *flag) {
        const QSignalBlocker quiet(m_moreBox);
        m_moreBox->setChecked(*flag);
    }
    layoutQualitySlider();
    m_qualityValue->setText(qualityText());
    if (m_options.setQuality) {
        // Runs after either change of the flag, even if the quality stayed the same: toggling at
        // 80 hands 80 to the setter again.
        m_qualityDebouncer.call([this] { m_options.setQuality(m_quality.get()); });
    }
}

} // namespace ui

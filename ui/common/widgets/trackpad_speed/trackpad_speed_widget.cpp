/*
 * Keeps a slider, a text field and a shared int on one speed. Slider moves and submitted integers
 * go through updateValue, which clamps, rewrites the field and feeds the debouncer; edits of the
 * field go through updateTextValue, which leaves the text alone. Both bring the slider along
 * through refresh, which blocks its signals so that the change does not come back as a slider
 * move.
 */
#include "trackpad_speed_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {
namespace {

// Leading and trailing blanks are allowed; anything else that is not a whole number is none.
std::optional<int> readInteger(const QString& text)
{
    bool ok = false;
    // toInt also fails on a number too large for int, so an overflow gives none.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

TrackpadSpeedWidget::TrackpadSpeedWidget(UiInstance& instance, std::shared_ptr<SimpleWrapper<int>> value,
                                         Options options, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_options(std::move(options))
    , m_slider(new QSlider(Qt::Horizontal, this))
    , m_field(new QLineEdit(this))
    , m_debouncer(instance.scheduler(), kDebounceMs)
    , m_debounced(m_value->value)
{
    setObjectName("trackpadSpeedWidget");
    m_slider->setObjectName("trackpadSpeedSlider");
    // Set before the slider is connected: the new minimum lifts the slider from its initial 0 to
    // 10, and a connected handler would write that 10 into the holder.
    m_slider->setRange(kMinSpeed, kMaxSpeed);
    m_slider->setSingleStep(kStep);
    m_slider->setPageStep(kStep);
    m_field->setObjectName("trackpadSpeedField");
    m_field->setFixedWidth(kFieldWidth);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_slider, 3);
    row->addWidget(m_field);
    row->addWidget(new QLabel("%", this));
    row->addStretch(1);

    // The slider moves in steps of 10; a value set from the holder keeps its own figure.
    connect(m_slider, &QSlider::valueChanged, this, [this](int moved) {
        // 734 rounds to 73 steps and becomes 730; 735 becomes 740.
        updateValue(static_cast<int>(std::lround(static_cast<double>(moved) / kStep)) * kStep);
    });
    connect(m_field, &QLineEdit::textEdited, this, &TrackpadSpeedWidget::updateTextValue);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { submitTextValue(m_field->text()); });
    refresh();
}

void TrackpadSpeedWidget::updateValue(int speed)
{
    m_value->value = std::clamp(speed, kMinSpeed, kMaxSpeed);
    // setText does not emit textEdited, so updateTextValue does not run from here.
    m_field->setText(QString::number(m_value->value));
    if (m_options.onDebouncer) {
        m_debounced = m_value->value;
        m_debouncer.call([this] { m_options.onDebouncer(m_debounced); });
    }
    refresh();
    if (m_options.onChanged) {
        m_options.onChanged(m_field->text());
    }
}

void TrackpadSpeedWidget::updateTextValue(const QString& text)
{
    if (m_options.onChanged) {
        // Called before the holder is updated, so a callback that reads the holder still sees the
        // previous speed.
        m_options.onChanged(text);
    }
    const auto speed = readInteger(text);
    if (speed && *speed >= kMinSpeed && *speed <= kMaxSpeed) {
        m_value->value = *speed;
        refresh();
    }
}

void TrackpadSpeedWidget::submitTextValue(const QString& text)
{
    if (m_options.onSubmitted) {
        m_options.onSubmitted(text);
        return;
    }
    // With onChanged given, the caller has already received the edits, so Enter neither clamps nor
    // rewrites the text.
    if (m_options.onChanged) {
        return;
    }
    if (const auto speed = readInteger(text)) {
        updateValue(*speed);
    }
}

void TrackpadSpeedWidget::refresh()
{
    // Only an empty field is filled; text being typed is not replaced.
    if (m_field->text().isEmpty()) {
        m_field->setText(QString::number(m_value->value));
    }
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(m_value->value);
}

} // namespace ui

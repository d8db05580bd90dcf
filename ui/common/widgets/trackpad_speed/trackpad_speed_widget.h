#pragma once

// The trackpad speed in percent: a slider and a number field kept in step over a value holder
// the caller shares and reads the result from. It stores nothing itself; changes reach the
// caller through the holder and the optional callbacks.

#include <scheduler.h>
#include <simple_wrapper.h>
#include <ui_instance.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QSlider;

namespace ui {

class TrackpadSpeedWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinSpeed = 10;
    static constexpr int kMaxSpeed = 1000;
    static constexpr int kStep = 10;
    static constexpr std::int64_t kDebounceMs = 1000;
    static constexpr int kFieldWidth = 56;

    struct Options
    {
        // The speed once the slider rested for a second.
        std::function<void(int)> onDebouncer{};
        // The field's text after each change.
        std::function<void(const QString&)> onChanged{};
        // Enter in the field; given, it takes the text and nothing else happens.
        std::function<void(const QString&)> onSubmitted{};
    };

    TrackpadSpeedWidget(UiInstance& instance, std::shared_ptr<SimpleWrapper<int>> value, Options options,
                        QWidget* parent = nullptr);

    // From the slider or a submitted text: limited to 10..1000, written into the field and the
    // holder, fed to the debouncer.
    void updateValue(int speed);
    // An edit of the field: only an integer of 10..1000 moves the holder; the text stays as typed.
    void updateTextValue(const QString& text);
    void submitTextValue(const QString& text);

    QSlider* slider() const { return m_slider; }
    QLineEdit* field() const { return m_field; }

private:
    void refresh();

    std::shared_ptr<SimpleWrapper<int>> m_value;
    Options m_options;
    QSlider* m_slider;
    QLineEdit* m_field;
    Debouncer m_debouncer;
    // The last speed handed to the debouncer; it starts at the holder's value.
    int m_debounced;
};

} // namespace ui

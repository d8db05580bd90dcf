/*
 * A single future feeds the layout: the builder runs on its result, while a later choice only
 * starts a task and leaves the drawn list as it is.
 */
#include "audio_input_view.h"

#include <audio_input.h>
#include <future_view.h>

#include <QVBoxLayout>

namespace ui {

AudioInputView::AudioInputView(UiInstance& instance, bool isCm, Builder builder, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("audioInputView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<AudioInputView> self(this);
    auto build = [&instance, isCm, self, builder = std::move(builder)](const AudioDevicesInfo& info) -> QWidget* {
        if (info.devices.empty()) {
            // The view may be gone when the answer comes. Hiding it whole, not just the
            // placeholder, frees its place in the parent's layout.
            if (self) {
                self->hide();
            }
            auto* none = new QWidget;
            none->hide();
            return none;
        }
        return builder(info.devices, info.current, [&instance, isCm](const std::string& name) {
            instance.spawn(AudioInput::setDevice(instance, name, isCm), "audio input: choose");
        });
    };
    column->addWidget(futureBuilder<AudioDevicesInfo>(instance, AudioInput::getDevicesInfo(instance, isCm), build));
}

} // namespace ui

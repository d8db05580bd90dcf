#pragma once

// The microphone selector: the voice call's input devices as the caller's builder draws them,
// with the current choice; a choice is stored without waiting. It asks the core at each
// construction, so a caller that builds it on every opening follows the devices. Empty until
// the list comes; without any device (no inputs, no loopback) it takes no space.

#include <ui_instance.h>

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ui {

class AudioInputView : public QWidget
{
public:
    // (device names, current name, change callback) → the caller's view of the list.
    using Builder = std::function<QWidget*(const std::vector<std::string>& devices, const std::string& current,
                                           std::function<void(const std::string&)> onChanged)>;

    AudioInputView(UiInstance& instance, bool isCm, Builder builder, QWidget* parent = nullptr);
};

} // namespace ui

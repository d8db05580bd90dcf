/*
 * Keeps one shared AudioInput per instance in its registry.
 */
#include "audio_input.h"

namespace ui::cm {

AudioInput& audioInput(UiInstance& instance)
{
    return instance.registry().permanent<AudioInput>("cmAudioInput");
}

} // namespace ui::cm

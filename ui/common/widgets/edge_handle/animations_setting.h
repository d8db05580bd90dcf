#pragma once

// The platform's "reduce motion" setting: whether animations are disabled, announced through
// changed(). The Linux build has no such setting and always answers enabled.

#include <rx.h>

namespace ui {

class AnimationsSetting : public RxBase
{
public:
    virtual bool animationsDisabled() const = 0;
};

class PlatformAnimationsSetting final : public AnimationsSetting
{
public:
    bool animationsDisabled() const override { return false; }
};

} // namespace ui

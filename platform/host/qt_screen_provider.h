#pragma once

// The screens as QScreen reports them.

#include "screen_provider.h"

namespace host {

class QtScreenProvider final : public ScreenProvider
{
public:
    std::vector<Screen> screens() const override;
    std::optional<Screen> screenAt(double x, double y) const override;
};

} // namespace host

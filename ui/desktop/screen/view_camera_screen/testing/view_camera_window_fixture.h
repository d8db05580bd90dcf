#pragma once

// A camera window (id 5) started through the App's entry on the recording host and the stand-in
// core (demo profile), in virtual time.

#include <session_window_fixture.h>
#include <view_camera_page.h>
#include <view_camera_tab_page.h>

namespace ui::testing {

class ViewCameraWindowFixture : public SessionWindowFixture<ViewCameraTabPage>
{
public:
    static constexpr int kWindowId = 5;

    explicit ViewCameraWindowFixture(const Json& launch = Json{{"type", 3}, {"id", kDemoPeer}})
        : SessionWindowFixture(kWindowId, launch)
    {}
};

} // namespace ui::testing

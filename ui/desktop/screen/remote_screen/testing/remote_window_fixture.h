#pragma once

// A remote-desktop window (id 4) started through the App's entry on the recording host and the
// stand-in core (demo profile), in virtual time.

#include <connection_tab_page.h>
#include <remote_page.h>
#include <session_window_fixture.h>

namespace ui::testing {

class RemoteWindowFixture : public SessionWindowFixture<ConnectionTabPage>
{
public:
    static constexpr int kWindowId = 4;

    explicit RemoteWindowFixture(const Json& launch = Json{{"type", 1}, {"id", kDemoPeer}})
        : SessionWindowFixture(kWindowId, launch)
    {}
};

} // namespace ui::testing

#pragma once

#include "result.h"

namespace libtarnwick::platform::macos {

// The property-list run: writes the daemon job to LaunchDaemons/<base>_service.plist and the
// agent job to LaunchAgents/<base>_server.plist (base = launchd_label_base), each branded and
// atomically, the daemon first. An agent failure leaves the new daemon file in place.
qel_common::Result<void> plist_writer();

} // namespace libtarnwick::platform::macos

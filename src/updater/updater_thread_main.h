#pragma once

namespace libtarnwick::updater {

// The updater thread's body; never returns.
void updater_thread_main();

} // namespace libtarnwick::updater

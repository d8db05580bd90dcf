#pragma once

// The application object and the end of the process: AppKit's terminate: to the shared
// application, and exit after the log is flushed. Tests install recorders in their place.

#include <functional>

namespace platform::frameworks::app_control {

// [NSApp terminate:nil]. On Linux there is no application object: the call is counted.
void terminate();
int terminate_requests();

// Flushes the log, then ends the process with the status. With a replacement installed (tests)
// the replacement is called instead and exit_process returns.
void exit_process(int status);
// nullptr restores std::exit.
void set_process_exit(std::function<void(int)> replacement);

} // namespace platform::frameworks::app_control

#pragma once

// The application object and the end of the process: AppKit's terminate: to the shared
// application, and exit after the log is flushed. Tests install recorders in their place.

#include <functional>

namespace platform::frameworks::app_control {

// [NSApp terminate:nil]. On Linux there is no application object: the call is counted.
void terminate();
int terminate_requests();

// Flushes the log, then ends the process with the status.
[[noreturn]] void exit_process(int status);
// Replaces exit_process's ending (the log is still flushed); the replacement must not return
// to its caller, so it throws or ends the thread. nullptr restores std::exit.
void set_process_exit(std::function<void(int)> replacement);

} // namespace platform::frameworks::app_control

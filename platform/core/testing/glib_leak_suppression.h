#pragma once

// Included by exactly one source of each test program that loads GStreamer: GLib allocates in
// its library initializer and keeps it for the life of the process, and the sanitizer build's
// leak checker would report it from every such program.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n";
}

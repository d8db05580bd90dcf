#pragma once

// The screen capturer's log bridge into the daemon's logger: "ScreenCaptureKit: " + the text at
// info level, target brelin::quartz::sck.

#include <fmt/format.h>

#include <string>

// Nothing for a null text or when info is not admitted; invalid UTF-8 is replaced, not refused.
extern "C" void brelin_sck_log(const char* text);

namespace brelin::quartz {

template <class... Args>
void sck_log_format(fmt::format_string<Args...> format, Args&&... args)
{
    const std::string text = fmt::format(format, std::forward<Args>(args)...);
    brelin_sck_log(text.c_str());
}

} // namespace brelin::quartz

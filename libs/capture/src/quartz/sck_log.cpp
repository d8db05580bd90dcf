/*
 * Forwards C text from the capturer to the shared logger, checking the level before the prefixed
 * string is built.
 */
#include "sck_log.h"

#include "log.h"
#include "utf8.h"

namespace {

constexpr std::string_view kTarget = "brelin::quartz::sck";

} // namespace

extern "C" void brelin_sck_log(const char* text)
{
    if (!text || !qel_common::log::enabled(kTarget, qel_common::log::Level::Info)) {
        return;
    }
    qel_common::log::info(kTarget, "ScreenCaptureKit: " + qel_common::utf8::to_lossy(text));
}

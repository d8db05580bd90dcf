/*
 * Sends named calls to the host and decodes the JSON answers into typed replies. Each awaited
 * method goes through invoke, either directly or by way of invokeChecked, and the functions in
 * host_replies check the shape of an answer before reading it. Methods differ in what a host error
 * does: some catch it and give none, false or null, while others let it reach the awaiting task.
 * The text functions at the top only name enum values.
 */
#include "tw_platform_channel.h"

#include <host_calls.h>

#include <pending.h>

#include <ui_log.h>

#include <cmath>
#include <stdexcept>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::host";

// A float with a whole value counts as an integer: 2.0 passes, 2.5 does not. Infinity equals its
// own trunc, so isfinite is what keeps it out.
bool isInteger(const nlohmann::ordered_json& v)
{
    return v.is_number_integer() ||
           (v.is_number_float() && std::isfinite(v.get<double>()) && std::trunc(v.get<double>()) == v.get<double>());
}

} // namespace

std::string systemWindowThemeText(SystemWindowTheme theme)
{
    return theme == SystemWindowTheme::light ? "SystemWindowTheme.light" : "SystemWindowTheme.dark";
}

std::string permissionAuthorizeTypeText(PermissionAuthorizeType type)
{
    switch (type) {
    case PermissionAuthorizeType::undetermined:
        return "PermissionAuthorizeType.undetermined";
    case PermissionAuthorizeType::authorized:
        return "PermissionAuthorizeType.authorized";
    case PermissionAuthorizeType::denied:
        return "PermissionAuthorizeType.denied";
    }
    // Reached only by a value that is none of the enumerators, since each case above returns.
    return "PermissionAuthorizeType.undetermined";
}

namespace host_replies {

std::optional<std::pair<double, double>> unifiedTitleBar(const Json& answer)
{
    // The size is checked before the elements are indexed, because reading past the end of a const
    // JSON array is undefined. [80, 28] gives the pair 80.0 and 28.0, while [80] and [80, "28"]
    // give none.
    if (!answer.is_array() || answer.size() != 2 || !answer[0].is_number() || !answer[1].is_number()) {
        return std::nullopt;
    }
    return std::pair{answer[0].get<double>(), answer[1].get<double>()};
}

std::optional<double> windowButtonsWidth(const Json& answer)
{
    return answer.is_number() ? std::optional(answer.get<double>()) : std::nullopt;
}

bool isTrue(const Json& answer)
{
    // The type is tested first because get<bool> throws on anything but a boolean. The number 1
    // and the string "true" are therefore false, not errors.
    return answer.is_boolean() && answer.get<bool>();
}

std::optional<HostPointer> hostPointer(const Json& answer)
{
    if (!answer.is_object()) {
        return std::nullopt;
    }
    auto dx = answer.find("dx"), dy = answer.find("dy"), top = answer.find("top");
    if (dx == answer.end() || dy == answer.end() || top == answer.end() || !dx->is_number() || !dy->is_number() ||
        !top->is_boolean()) {
        return std::nullopt;
    }
    const double x = dx->get<double>(), y = dy->get<double>();
    // NaN and infinity are still numbers to is_number, so they need this test of their own after
    // the conversion.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    return HostPointer{top->get<bool>(), x, y};
}

std::optional<PermissionAuthorizeType> recordAudioPermission(const Json& answer)
{
    if (!isInteger(answer)) {
        return std::nullopt;
    }
    // Only the sign matters from here on, and the conversion to double keeps it for integers of
    // any size. An answer of 3 is authorized, 0 is undetermined and -1 is denied.
    const double value = answer.get<double>();
    if (value > 0) {
        return PermissionAuthorizeType::authorized;
    }
    return value == 0 ? PermissionAuthorizeType::undetermined : PermissionAuthorizeType::denied;
}

} // namespace host_replies

TwPlatformChannel& windowUtil(UiInstance& instance)
{
    // The registry keeps the client, so later calls for the same instance get the same object. The
    // factory captures the instance by reference, and the client stores that reference.
    return instance.registry().permanent<TwPlatformChannel>(
        "", [&instance] { return std::make_shared<TwPlatformChannel>(instance); });
}

Task<nlohmann::ordered_json> TwPlatformChannel::invoke(std::string method, nlohmann::ordered_json argument)
{
    return callHost(m_instance, std::move(method), std::move(argument));
}

// Both parameters are taken by value because the coroutine suspends: its frame then owns them, and
// a caller's temporaries may be gone by the time the answer comes.
Task<bool> TwPlatformChannel::invokeChecked(std::string method, nlohmann::ordered_json argument)
{
    try {
        // The method name is copied into the call, not moved, because the catch below still needs
        // it for the log. The argument is not used again and can be moved.
        co_return host_replies::isTrue(co_await invoke(method, std::move(argument)));
    } catch (const std::exception& e) {
        log::warn(kLogTarget, method + " failed: " + e.what());
        co_return false;
    }
}

Task<void> TwPlatformChannel::changeSystemWindowTheme(SystemWindowTheme theme)
{
    nlohmann::ordered_json argument = nlohmann::ordered_json::object();
    argument["themeName"] = theme == SystemWindowTheme::light ? "light" : "dark";
    // Nothing catches here, so a refused theme change fails the caller's task.
    co_await invoke("setWindowTheme", std::move(argument));
}

Task<std::optional<std::pair<double, double>>> TwPlatformChannel::useUnifiedTitleBar(bool compact)
{
    try {
        // The flag itself is the argument, as a plain JSON boolean and not an object. An answer of
        // the wrong shape gives none without a warning; only a thrown error is logged.
        co_return host_replies::unifiedTitleBar(co_await invoke("useUnifiedTitleBar", compact));
    } catch (const std::exception& e) {
        log::warn(kLogTarget, std::string("useUnifiedTitleBar: ") + e.what());
        co_return std::nullopt;
    }
}

Task<std::optional<double>> TwPlatformChannel::getWindowButtonsWidth()
{
    try {
        co_return host_replies::windowButtonsWidth(co_await invoke("getWindowButtonsWidth", nullptr));
    } catch (const std::exception&) {
        // A host error gives the same none as an answer that is not a number, and leaves no log
        // line.
        co_return std::nullopt;
    }
}

Task<bool> TwPlatformChannel::setWindowClip(double width, double height, double radius)
{
    nlohmann::ordered_json argument = nlohmann::ordered_json::object();
    argument["width"] = width;
    argument["height"] = height;
    argument["radius"] = radius;
    // The caller has no say in the top: it is sent as zero with every clip.
    argument["top"] = 0.0;
    co_return co_await invokeChecked("setWindowClip", std::move(argument));
}

Task<bool> TwPlatformChannel::forceRepaint()
{
    co_return co_await invokeChecked("forceRepaint", nullptr);
}

Task<bool> TwPlatformChannel::focusWindow()
{
    co_return co_await invokeChecked("focusWindow", nullptr);
}

Task<bool> TwPlatformChannel::setYieldToRemoteInput(bool on)
{
    co_return co_await invokeChecked("setYieldToRemoteInput", on);
}

Task<bool> TwPlatformChannel::setWindowExcludeFromCapture(bool on)
{
    co_return co_await invokeChecked("setWindowExcludeFromCapture", on);
}

Task<bool> TwPlatformChannel::setWindowFrameless()
{
    co_return co_await invokeChecked("setWindowFrameless", nullptr);
}

Task<bool> TwPlatformChannel::bumpMouse(int dx, int dy)
{
    nlohmann::ordered_json argument = nlohmann::ordered_json::object();
    argument["dx"] = dx;
    argument["dy"] = dy;
    // Uses invoke and not invokeChecked, so false means the host answered something other than
    // true, while a host error is thrown to the caller.
    co_return host_replies::isTrue(co_await invoke("bumpMouse", std::move(argument)));
}

Task<std::optional<HostPointer>> TwPlatformChannel::getHostPointer()
{
    try {
        co_return host_replies::hostPointer(co_await invoke("getHostPointer", nullptr));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

void TwPlatformChannel::terminate()
{
    // This is no coroutine: the call goes straight to the channel before the method returns, and
    // there is no task to await or answer to read.
    m_instance.hostChannel().invoke("terminate", nullptr, nullptr);
}

Task<nlohmann::ordered_json> TwPlatformChannel::getMacOSWorkAreaSize()
{
    try {
        auto answer = co_await invoke(std::string("getMacOSWorkAreaSize"), nullptr);
        // The answer is passed on undecoded, so the caller has to check its shape. A null can mean
        // a failed call as well as a null answer.
        co_return answer;
    } catch (const std::exception&) {
        co_return nullptr;
    }
}

Task<bool> TwPlatformChannel::osxRequestAudio()
{
    co_return host_replies::isTrue(co_await invoke("requestRecordAudio", nullptr));
}

Task<std::optional<PermissionAuthorizeType>> TwPlatformChannel::osxCanRecordAudio()
{
    const auto answer = co_await invoke("canRecordAudio", nullptr);
    // Logged before decoding, so an answer that decodes to none can still be seen as the host sent
    // it.
    log::info(kLogTarget, "canRecordAudio: " + answer.dump());
    co_return host_replies::recordAudioPermission(answer);
}

} // namespace ui

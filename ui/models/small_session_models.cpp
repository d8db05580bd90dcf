/*
 * Turns core events and replies into the state a session's UI shows: quality figures, recording,
 * elevation and the printer choice. The models reach the session through a weak parent, which they
 * lock for each use and do without when it is gone. They store the new state first and then emit
 * changed(), so listeners read current values. The printer options need no parent: they are read
 * from the core's local options and checked against the printers present.
 */
#include "small_session_models.h"

#include "ffi.h"
#include "monitors.h"

#include <platform_ffi.h>
#include <text_helpers.h>
#include <ui_log.h>

#include <array>
#include <utility>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::session";
constexpr const char* kJobActionOption = "printer-incomming-job-action";
constexpr const char* kSelectedPrinterOption = "printer-selected-name";

// An fps figure as text, whatever JSON type the peer used.
std::string figureText(const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The strings are taken by value so that they live in the coroutine frame while the call is
// pending; the lambda refers to them. A failure is logged and not passed on, so callers carry on.
Task<void> setLocalOption(UiInstance& instance, std::string key, std::string value)
{
    auto done = co_await callCore(instance, [&](auto& core) { return core.mainSetLocalOption(key, value); });
    if (!done) {
        log::warn(kLogTarget, "mainSetLocalOption " + key + " failed: " + done.error().message);
    }
}

} // namespace

// Merges an event into the stored figures: a missing or empty entry keeps the last value. A value
// that is not a string ends the update at once, without changed(), though figures stored before it
// stay.
void QualityMonitorModel::updateQualityStatus(const nlohmann::ordered_json& event)
{
    if (!event.is_object()) {
        return;
    }
    const std::array<std::pair<const char*, std::optional<std::string> QualityMonitorData::*>, 5> figures{{
        {"speed", &QualityMonitorData::speed},
        {"delay", &QualityMonitorData::delay},
        {"target_bitrate", &QualityMonitorData::targetBitrate},
        {"codec_format", &QualityMonitorData::codecFormat},
        {"chroma", &QualityMonitorData::chroma},
    }};
    for (const auto& [key, field] : figures) {
        const auto it = event.find(key);
        if (it == event.end()) {
            continue;
        }
        if (!it->is_string()) {
            return;
        }
        if (const auto& text = it->get_ref<const std::string&>(); !text.empty()) {
            data.*field = text;
        }
    }
    if (const auto it = event.find("fps"); it != event.end()) {
        if (!it->is_string()) {
            return;
        }
        if (const auto& text = it->get_ref<const std::string&>(); !text.empty()) {
            // The fps entry is JSON text inside a string, keyed by display index. Parsing without
            // exceptions yields a discarded value for bad text, which is not an object and so ends
            // the update.
            const auto fps = nlohmann::json::parse(text, nullptr, false);
            if (!fps.is_object()) {
                return;
            }
            const auto root = parent.lock();
            if (!root) {
                data.fps.reset();
            } else if (const auto& pi = root->ffiModel.pi(); pi.currentDisplay == -1 && !fps.empty()) {
                // A current display of -1 shows the figures of all displays in index order, with 0
                // for one that has none: three displays and {"0":30,"2":25} give "30 0 25". An
                // empty object skips this branch and keeps the last text.
                std::string joined;
                for (std::size_t display = 0; display < pi.displays.size(); ++display) {
                    const auto entry = fps.find(std::to_string(display));
                    joined += (display ? " " : "") + (entry == fps.end() ? std::string("0") : figureText(*entry));
                }
                data.fps = joined;
            } else if (const auto entry = fps.find(std::to_string(pi.currentDisplay)); entry != fps.end()) {
                data.fps = figureText(*entry);
            }
        }
    }
    Q_EMIT changed();
}

Task<void> QualityMonitorModel::checkShowQualityMonitor(bridge::SessionId sessionId)
{
    const auto root = parent.lock();
    if (!root) {
        co_return;
    }
    auto answer = co_await callCore(root->instance, [&sessionId](auto& core) {
        return core.sessionGetToggleOption(sessionId, "show-quality-monitor");
    });
    // A failed call counts as not shown.
    const bool shown = answer && answer.value() == true;
    if (shown != show) {
        show = shown;
        Q_EMIT changed();
    }
}

// Gives a label only for stream types that begin with "WebRTC"; a connection that is not direct
// gets the suffix, so "WebRTC" becomes "WebRTC (TURN)".
std::optional<std::string> QualityMonitorModel::webrtcTransport() const
{
    const auto root = parent.lock();
    if (!root) {
        return std::nullopt;
    }
    const auto& cached = root->ffiModel.cachedPeerData;
    if (!cached.streamType.starts_with("WebRTC")) {
        return std::nullopt;
    }
    return cached.direct ? cached.streamType : cached.streamType + " (TURN)";
}

void RecordingModel::updateStatus(bool value)
{
    recording = value;
    Q_EMIT changed();
}

// Only asks the core to start or stop; the recording flag is left for updateStatus() to set, so a
// failed request does not change it.
Task<void> RecordingModel::toggle()
{
    const auto root = parent.lock();
    if (!root) {
        co_return;
    }
    // Fixed before the first suspension, so a status that arrives during the refresh cannot turn
    // the request around.
    const bool start = !recording;
    if (start) {
        const auto& pi = root->ffiModel.pi();
        co_await sessionRefreshVideo(root->instance, root->sessionId,
                                     displayIndices(pi.currentDisplay, static_cast<int>(pi.displays.size())));
    }
    auto done =
        co_await callCore(root->instance, [&](auto& core) { return core.sessionRecordScreen(root->sessionId, start); });
    if (!done) {
        log::warn(kLogTarget, "sessionRecordScreen failed: " + done.error().message);
    }
}

void ElevationModel::setRunning(bool value)
{
    running = value;
    Q_EMIT changed();
}

// New peer information also ends a running elevation state. Elevation is offered only for a
// Windows peer whose sasEnabled is false.
void ElevationModel::onPeerInfo(const PeerInfo& pi)
{
    canElevate = pi.platform == "Windows" && !pi.sasEnabled;
    running = false;
    Q_EMIT changed();
}

Task<PrinterOptions> PrinterOptions::load(UiInstance& instance)
{
    auto localOption = [&instance](const char* key) {
        return callCore(instance, [key](auto& core) { return core.mainGetLocalOption(key); }).value_or(std::string());
    };
    PrinterOptions options;
    options.action = localOption(kJobActionOption);
    // Any other stored action, or a failed read, becomes empty, so callers see "dismiss",
    // "selected" or nothing.
    if (options.action != "dismiss" && options.action != "selected") {
        options.action.clear();
    }
    options.printerNames = getPrinterNames(instance);
    options.printerName = localOption(kSelectedPrinterOption);
    // A missing printer matters only when the action relies on it; with "dismiss" the stale name
    // is returned as stored. With "selected", a saved "A" and printers "B" and "C", the action is
    // cleared, the name becomes "B", and both are written back before returning.
    if (!options.printerNames.contains(QString::fromStdString(options.printerName)) && options.action == "selected") {
        options.action.clear();
        options.printerName =
            options.printerNames.isEmpty() ? std::string() : options.printerNames.front().toStdString();
        auto clearAction = setLocalOption(instance, kJobActionOption, std::string());
        co_await std::move(clearAction);
        auto selectFirst = setLocalOption(instance, kSelectedPrinterOption, options.printerName);
        co_await std::move(selectFirst);
    }
    co_return options;
}

} // namespace ui

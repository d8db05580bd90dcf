#pragma once

// The small models a session root owns beside the big ones: the connection-quality figures, the
// screen-recording flag and the elevation state; and the options of incoming print jobs. GUI
// thread.

#include <rx.h>
#include <session_id.h>
#include <task.h>

#include <nlohmann/json.hpp>

#include <QStringList>

#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;
class PeerInfo;
class UiInstance;

// The figures as the core sends them.
struct QualityMonitorData
{
    std::optional<std::string> speed;
    std::optional<std::string> fps;
    // Milliseconds.
    std::optional<std::string> delay;
    // Kilobits.
    std::optional<std::string> targetBitrate;
    std::optional<std::string> codecFormat;
    std::optional<std::string> chroma;

    bool operator==(const QualityMonitorData&) const = default;
};

class QualityMonitorModel : public RxBase
{
public:
    std::weak_ptr<FFI> parent;
    bool show = false;
    QualityMonitorData data;

    // An "update_quality_status" event. A figure that is not text, or an "fps" that is no JSON
    // object, ends the update there without a notification; the figures stored before it stay.
    void updateQualityStatus(const nlohmann::ordered_json& event);
    // The session's toggle "show-quality-monitor"; notifies only when `show` changed.
    Task<void> checkShowQualityMonitor(bridge::SessionId sessionId);
    // The stream type when it is WebRTC, " (TURN)" added when relayed; none otherwise.
    std::optional<std::string> webrtcTransport() const;
};

class RecordingModel : public RxBase
{
public:
    std::weak_ptr<FFI> parent;
    // The peer reported that recording of this session runs.
    bool recording = false;

    void updateStatus(bool value);
    // Asks the peer to start or stop; `recording` follows only the peer's "record_status".
    Task<void> toggle();
};

class ElevationModel : public RxBase
{
public:
    // The peer's portable service runs.
    bool running = false;
    bool canElevate = false;

    // The "portable_service_running" event.
    void setRunning(bool value);
    // Only a Windows peer without secure attention sequence support can be elevated.
    void onPeerInfo(const PeerInfo& pi);
};

struct PrinterOptions
{
    // "dismiss", "selected" or empty.
    std::string action;
    QStringList printerNames;
    std::string printerName;

    // The stored options; when the selected printer is gone and the action is "selected", both
    // options are rewritten: no action, the first printer.
    static Task<PrinterOptions> load(UiInstance& instance);
};

} // namespace ui

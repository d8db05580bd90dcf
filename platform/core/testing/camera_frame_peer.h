#pragma once

// A camera for tests: a GStreamer pipeline of SMPTE colour bars, 1920 × 1080 at 30 frames a
// second, whose frames reach the stand-in core as a camera peer's would, through setFrame and
// postRgba on a session's stream. It introduces itself with "connection_ready" and a "peer_info"
// of one 1920 × 1080 display, so the session's image model takes its frames at their size. A frame
// is handed over only once the UI released the one before, as the core's frames are; the frames in
// between are dropped. Not part of libvarno_core.so: only tests link it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin_core::testing {

inline constexpr int kCameraWidth = 1920;
inline constexpr int kCameraHeight = 1080;
inline constexpr int kCameraFps = 30;
inline constexpr const char* kCameraPipeline =
    "videotestsrc pattern=smpte is-live=true ! videoconvert ! "
    "video/x-raw,format=RGBA,width=1920,height=1080,framerate=30/1 ! appsink name=sink";

// A GStreamer element the pipeline needs and the Debian package that brings it.
struct GstElementNeed
{
    std::string element;
    std::string package;
};
// The pipeline's elements: videotestsrc, videoconvert and appsink of gstreamer1.0-plugins-base.
const std::vector<GstElementNeed>& cameraPipelineNeeds();
// Empty when GStreamer starts and has every element; else a message naming what to install.
std::string missingGstreamerPackages(const std::vector<GstElementNeed>& needs);

class CameraFramePeer
{
public:
    // The frames go to display 0 of `sessionId`, posted on the session's stream `port`.
    CameraFramePeer(std::string sessionId, std::int64_t port);
    ~CameraFramePeer();
    CameraFramePeer(const CameraFramePeer&) = delete;
    CameraFramePeer& operator=(const CameraFramePeer&) = delete;

    // Builds and plays the pipeline: empty on success, else the reason (a missing package named).
    std::string start();
    // Posts "connection_ready" and the "peer_info" of the camera's one display.
    bool introduce();
    // Waits up to `timeout` for the pipeline's next frame and hands it to the core when the last
    // one was released: true when a frame was posted.
    bool postNextFrame(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    // Posts frames on a thread of its own, as they come, until stop() or destruction.
    void run();
    void stop();
    int framesPosted() const;

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace standin_core::testing

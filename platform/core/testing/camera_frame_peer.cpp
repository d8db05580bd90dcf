/*
 * Plays a GStreamer test pipeline and feeds its pictures to the core as display 0 of one session.
 * start() checks that the needed elements exist, then builds and plays the pipeline; introduce()
 * announces the display; postNextFrame() pulls one picture, reorders its colours, stores it and
 * posts a notice. run() repeats that last step on a thread until stop() joins it. A frame goes out
 * only after the core's release count has risen since the one before, so a slow reader causes
 * drops, not a queue.
 */
#include "camera_frame_peer.h"

#include <control.h>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace standin_core::testing {
namespace {

// Empty once GStreamer started; else why it did not.
const std::string& gstreamerStart()
{
    // The static runs its initializer once, even with several threads calling, so a failed start
    // is remembered and not tried again.
    static const std::string failure = [] {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) {
            return std::string();
        }
        // The message is copied here because g_clear_error frees it.
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return "GStreamer did not start (" + text + "): install libgstreamer1.0-0";
    }();
    return failure;
}

std::string peerInfoEvent()
{
    using Json = nlohmann::ordered_json;
    const Json display = {{"x", 0},
                          {"y", 0},
                          {"width", kCameraWidth},
                          {"height", kCameraHeight},
                          {"cursor_embedded", 0},
                          {"original_width", kCameraWidth},
                          {"original_height", kCameraHeight}};
    // displays, features and resolutions are dumped to text first, so they travel as JSON strings
    // inside the JSON and the receiver has to parse them a second time.
    return Json{{"name", "peer_info"},
                {"version", "1.4.6"},
                {"username", "camera"},
                {"hostname", "camera-host"},
                {"platform", "Mac OS"},
                {"sas_enabled", "false"},
                {"current_display", "0"},
                {"displays", Json::array({display}).dump()},
                {"features", Json{{"privacy_mode", false}}.dump()},
                {"resolutions", Json::array({{{"width", kCameraWidth}, {"height", kCameraHeight}}}).dump()},
                {"platform_additions", ""}}
        .dump();
}

} // namespace

const std::vector<GstElementNeed>& cameraPipelineNeeds()
{
    static const std::vector<GstElementNeed> needs = {{"videotestsrc", "gstreamer1.0-plugins-base"},
                                                      {"videoconvert", "gstreamer1.0-plugins-base"},
                                                      {"appsink", "gstreamer1.0-plugins-base"}};
    return needs;
}

std::string missingGstreamerPackages(const std::vector<GstElementNeed>& needs)
{
    // The element lookup below needs an initialized GStreamer, so a failed start is returned as
    // the answer.
    if (const auto& failure = gstreamerStart(); !failure.empty()) {
        return failure;
    }
    std::string missing;
    for (const auto& need : needs) {
        // A found factory comes with a reference of its own, which has to be given back.
        GstElementFactory* factory = gst_element_factory_find(need.element.c_str());
        if (factory) {
            gst_object_unref(factory);
            continue;
        }
        // With only videoconvert absent the result reads "GStreamer elements missing: videoconvert
        // (install gstreamer1.0-plugins-base)"; further ones follow after a comma.
        missing += (missing.empty() ? "" : ", ") + need.element + " (install " + need.package + ")";
    }
    return missing.empty() ? missing : "GStreamer elements missing: " + missing;
}

struct CameraFramePeer::Pipeline
{
    std::string session;
    std::int64_t port = 0;
    GstElement* pipeline = nullptr;
    GstAppSink* sink = nullptr;
    // The core's release count of display 0 when the last frame was handed over.
    std::optional<int> releasesAtPost;
    // posted and stopping are atomic because the runner thread and the callers both use them
    // without a lock.
    std::atomic<int> posted{0};
    std::atomic<bool> stopping{false};
    std::thread runner;
    // Held for the whole of postNextFrame, so a direct call and the runner take turns and
    // releasesAtPost stays in step with the frame last handed over.
    std::mutex pulling;

    ~Pipeline()
    {
        if (pipeline) {
            // An element must be in the NULL state before its last reference goes; this also ends
            // its streaming threads. The sink holds a separate reference from the lookup by name.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            if (sink) {
                gst_object_unref(sink);
            }
            gst_object_unref(pipeline);
        }
    }
};

CameraFramePeer::CameraFramePeer(std::string sessionId, std::int64_t port)
    : m_pipeline(std::make_unique<Pipeline>())
{
    m_pipeline->session = std::move(sessionId);
    m_pipeline->port = port;
}

CameraFramePeer::~CameraFramePeer()
{
    // The runner uses m_pipeline through this object, and destroying a std::thread that is still
    // joinable ends the process, so it is joined before the members go.
    stop();
}

std::string CameraFramePeer::start()
{
    if (auto missing = missingGstreamerPackages(cameraPipelineNeeds()); !missing.empty()) {
        return missing;
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(kCameraPipeline, &error);
    // gst_parse_launch can return a partial pipeline together with an error, so either sign counts
    // as failure and the partial one is released.
    if (!pipeline || error) {
        std::string text = error ? error->message : "no pipeline";
        g_clear_error(&error);
        if (pipeline) {
            gst_object_unref(pipeline);
        }
        return "the camera pipeline did not build: " + text;
    }
    // Stored before playing, so the Pipeline destructor cleans up even when the state change
    // fails.
    m_pipeline->pipeline = pipeline;
    // The name must match "name=sink" in kCameraPipeline.
    m_pipeline->sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(pipeline), "sink"));
    // Only the newest frame waits in the sink: a slow reader gets the current picture.
    gst_app_sink_set_max_buffers(m_pipeline->sink, 1);
    gst_app_sink_set_drop(m_pipeline->sink, TRUE);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return "the camera pipeline did not play";
    }
    return {};
}

bool CameraFramePeer::introduce()
{
    // The order matters: peer_info is posted only if connection_ready was.
    return postEvent(m_pipeline->port,
                     R"({"name":"connection_ready","secure":"true","direct":"true","stream_type":"TCP"})") &&
           postEvent(m_pipeline->port, peerInfoEvent());
}

bool CameraFramePeer::postNextFrame(std::chrono::milliseconds timeout)
{
    auto& p = *m_pipeline;
    std::lock_guard lock(p.pulling);
    if (!p.sink) {
        return false;
    }
    // Gives null when the time runs out or the stream has ended. The sample is pulled before the
    // release check, so frames that are dropped still leave the sink.
    GstSample* sample = gst_app_sink_try_pull_sample(p.sink, GstClockTime(timeout.count()) * GST_MSECOND);
    if (!sample) {
        return false;
    }
    // The frame before is still the UI's: this one is dropped, as a peer's would be.
    const int releases = frameCounts(p.session, 0).nexts;
    // The first frame always passes. If the count was 4 when a frame was handed over, later ones
    // are dropped while it stays 4 and the next passes at 5.
    if (p.releasesAtPost && releases <= *p.releasesAtPost) {
        gst_sample_unref(sample);
        return false;
    }
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    bool posted = false;
    constexpr std::size_t kBytes = std::size_t(kCameraWidth) * kCameraHeight * 4;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // 1920 * 1080 * 4 is 8294400 bytes; a smaller buffer is skipped, since the loop would read
        // past its end.
        if (map.size >= kBytes) {
            // The core's frames are BGRA; the pipeline gives RGBA.
            std::vector<std::uint8_t> bgra(kBytes);
            // Swaps red and blue: the RGBA bytes 10, 20, 30, 255 become 30, 20, 10, 255.
            for (std::size_t i = 0; i < kBytes; i += 4) {
                bgra[i] = map.data[i + 2];
                bgra[i + 1] = map.data[i + 1];
                bgra[i + 2] = map.data[i];
                bgra[i + 3] = map.data[i + 3];
            }
            // The frame is stored before the notice goes out, so whoever reacts to the notice
            // finds it. The count kept is the one read before storing, so a release during the
            // post still counts.
            setFrame(p.session, 0, std::move(bgra));
            p.releasesAtPost = releases;
            posted = postRgba(p.port, 0);
        }
        // The buffer belongs to the sample, so it is unmapped before the sample is released.
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    if (posted) {
        ++p.posted;
    }
    return posted;
}

void CameraFramePeer::run()
{
    auto& p = *m_pipeline;
    // A second run() does nothing while the thread exists. After stop() the thread is no longer
    // joinable, so run() can start a new one.
    if (p.runner.joinable()) {
        return;
    }
    p.stopping = false;
    p.runner = std::thread([this] {
        while (!m_pipeline->stopping) {
            // The short wait bounds how long stop() may block on a pipeline that gives no frames.
            postNextFrame(std::chrono::milliseconds(100));
        }
    });
}

// Ends only the runner; the pipeline plays on and postNextFrame still works. It may be called
// repeatedly or without run(), but not from the runner, as a thread cannot join itself.
void CameraFramePeer::stop()
{
    auto& p = *m_pipeline;
    p.stopping = true;
    if (p.runner.joinable()) {
        p.runner.join();
    }
}

int CameraFramePeer::framesPosted() const
{
    return m_pipeline->posted;
}

} // namespace standin_core::testing

#include "demo_peer.h"

#include "core_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>

namespace standin_core {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kSquare = 80;
constexpr const char* kChatAnswer = "Got it, thanks! I'm at the computer if you need anything else.";
constexpr int kStepPixels = 4;
constexpr std::size_t kFrameBytes = std::size_t(kDemoPeerWidth) * kDemoPeerHeight * 4;

struct Peer
{
    std::int64_t port = 0;
    std::uint32_t frame = 0;
    std::uint64_t steps = 0;
    bool introduced = false;
    // Chat messages not answered yet.
    int chatAnswers = 0;
    // The next frame is drawn here and swapped in: the core's buffer is the one the UI reads.
    std::vector<std::uint8_t> spare;
};

struct Peers
{
    ~Peers() { runDemoPeers(false); }

    std::mutex mutex;
    std::map<std::string, Peer, std::less<>> bySession;
    bool freeRunning = false;
    std::condition_variable wake;
    std::thread clock;
};

Peers& peers()
{
    static Peers instance;
    return instance;
}

std::string peerInfoEvent()
{
    const Json display = {{"x", 0},
                          {"y", 0},
                          {"width", kDemoPeerWidth},
                          {"height", kDemoPeerHeight},
                          {"cursor_embedded", 0},
                          {"original_width", kDemoPeerWidth},
                          {"original_height", kDemoPeerHeight}};
    const Json resolutions = Json::array({{{"width", 1920}, {"height", 1080}}, {{"width", 1280}, {"height", 720}}});
    return Json{{"name", "peer_info"},
                {"version", "1.4.6"},
                {"username", "demo"},
                {"hostname", "demo-host"},
                {"platform", "Mac OS"},
                {"sas_enabled", "false"},
                {"current_display", "0"},
                {"displays", Json::array({display}).dump()},
                {"features", Json{{"privacy_mode", false}}.dump()},
                {"resolutions", resolutions.dump()},
                {"platform_additions", ""}}
        .dump();
}

// Swaps the next frame in when the last one was released; false while it is still held.
bool offerFrame(const std::string& session, Peer& peer)
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        auto& frame = s.frames[{session, 0}];
        if (frame.ready) {
            return false;
        }
    }
    peer.spare.resize(kFrameBytes);
    renderDemoFrame(peer.frame, peer.spare.data());
    std::lock_guard lock(s.mutex);
    auto& frame = s.frames[{session, 0}];
    frame.bytes.swap(peer.spare);
    frame.ready = true;
    return true;
}

// One tick of a peer; false when its stream no longer takes posts.
bool step(const std::string& session, Peer& peer)
{
    if (!peer.introduced) {
        peer.introduced = true;
        if (!postEvent(peer.port,
                       R"({"name":"connection_ready","secure":"true","direct":"true","stream_type":"TCP"})") ||
            !postEvent(peer.port, peerInfoEvent())) {
            return false;
        }
    }
    for (; peer.chatAnswers > 0; --peer.chatAnswers) {
        if (!postEvent(peer.port, Json{{"name", "chat_client_mode"}, {"text", kChatAnswer}}.dump())) {
            return false;
        }
    }
    if (offerFrame(session, peer)) {
        ++peer.frame;
        if (!postRgba(peer.port, 0)) {
            return false;
        }
    }
    if (++peer.steps % kDemoPeerFps == 0) {
        const Json quality = {
            {"name", "update_quality_status"}, {"speed", "2.1MB/s"},    {"fps", R"({"0":30})"}, {"delay", "12"},
            {"target_bitrate", "4000"},        {"codec_format", "VP9"}, {"chroma", "4:2:0"}};
        return postEvent(peer.port, quality.dump());
    }
    return true;
}

void runClock()
{
    auto& all = peers();
    std::unique_lock lock(all.mutex);
    auto next = std::chrono::steady_clock::now();
    while (all.freeRunning) {
        for (auto it = all.bySession.begin(); it != all.bySession.end();) {
            it = step(it->first, it->second) ? std::next(it) : all.bySession.erase(it);
        }
        next += std::chrono::milliseconds(1000 / kDemoPeerFps);
        all.wake.wait_until(lock, next, [&all] { return !all.freeRunning; });
    }
}

} // namespace

void renderDemoFrame(std::uint32_t n, std::uint8_t* bytes)
{
    // White, yellow, cyan, green, magenta, red, blue, black, as B, G, R.
    static constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                 {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    const std::size_t row = std::size_t(kDemoPeerWidth) * 4;
    for (int x = 0; x < kDemoPeerWidth; ++x) {
        const auto& bar = kBars[x * 8 / kDemoPeerWidth];
        std::uint8_t* p = bytes + std::size_t(x) * 4;
        p[0] = bar[0];
        p[1] = bar[1];
        p[2] = bar[2];
        p[3] = 255;
    }
    for (int y = 1; y < kDemoBarsHeight; ++y) {
        std::memcpy(bytes + row * std::size_t(y), bytes, row);
    }
    // The square moves along a dark strip below the bars, where it shows on every column.
    std::uint8_t* strip = bytes + row * std::size_t(kDemoBarsHeight);
    for (std::size_t i = 0; i < row; i += 4) {
        strip[i] = strip[i + 1] = strip[i + 2] = 40;
        strip[i + 3] = 255;
    }
    for (int y = kDemoBarsHeight + 1; y < kDemoPeerHeight; ++y) {
        std::memcpy(bytes + row * std::size_t(y), strip, row);
    }
    const int left = int((std::uint64_t(n) * kStepPixels) % (kDemoPeerWidth - kSquare));
    const int top = kDemoBarsHeight + (kDemoPeerHeight - kDemoBarsHeight - kSquare) / 2;
    for (int y = top; y < top + kSquare; ++y) {
        std::memset(bytes + row * std::size_t(y) + std::size_t(left) * 4, 255, std::size_t(kSquare) * 4);
    }
    std::memcpy(bytes, &n, sizeof n);
}

void startDemoPeer(const std::string& session, std::int64_t port)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    all.bySession[session] = Peer{port, 0, 0, false, 0, {}};
}

void stopDemoPeer(const std::string& session)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    all.bySession.erase(session);
}

void answerDemoChat(const std::string& session)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    if (auto it = all.bySession.find(session); it != all.bySession.end()) {
        ++it->second.chatAnswers;
    }
}

void stopAllDemoPeers()
{
    runDemoPeers(false);
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    all.bySession.clear();
}

bool stepDemoPeer(std::string_view sessionId)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    auto it = all.bySession.find(sessionId);
    if (it == all.bySession.end()) {
        return false;
    }
    if (!step(it->first, it->second)) {
        all.bySession.erase(it);
        return false;
    }
    return true;
}

bool postToDemoSession(std::string_view sessionId, std::string json)
{
    std::int64_t port = 0;
    {
        auto& all = peers();
        std::lock_guard lock(all.mutex);
        auto it = all.bySession.find(sessionId);
        if (it == all.bySession.end()) {
            return false;
        }
        port = it->second.port;
    }
    return postEvent(port, std::move(json));
}

void runDemoPeers(bool freeRunning)
{
    auto& all = peers();
    std::thread stopped;
    {
        std::lock_guard lock(all.mutex);
        if (all.freeRunning == freeRunning) {
            return;
        }
        all.freeRunning = freeRunning;
        if (freeRunning) {
            all.clock = std::thread(runClock);
            return;
        }
        stopped = std::move(all.clock);
    }
    all.wake.notify_all();
    if (stopped.joinable()) {
        stopped.join();
    }
}

} // namespace standin_core

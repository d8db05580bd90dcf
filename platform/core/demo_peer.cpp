/*
 * Plays the remote side of desktop sessions: each session has a Peer that introduces itself, sends
 * test pictures and answers calls. Time passes in ticks, taken by the clock thread or one at a
 * time through stepDemoPeer, and step() does the work of one. Most calls just change the Peer or
 * queue an event under the shared mutex, and the next tick posts the result. A Peer whose stream
 * refuses a post during a tick is removed. Where both locks are needed, the peers' mutex is taken
 * before the core state's.
 */
#include "demo_peer.h"

#include "core_state.h"
#include "demo_png.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace standin_core {

namespace {

using Json = nlohmann::ordered_json;

// Side of the moving square in pixels. Frames must be wider than this, as its position is taken
// modulo the width less the side.
constexpr int kSquare = 80;
constexpr const char* kChatAnswer = "Got it, thanks! I'm at the computer if you need anything else.";
// How far the square moves from one frame number to the next.
constexpr int kStepPixels = 4;

// The demo ids that ask for something before they connect, or misbehave after.
constexpr char kPasswordPeer[] = "111111111";
constexpr char kTwoFactorPeer[] = "222222222";
constexpr char kOfflinePeer[] = "999999999";
constexpr char kRestartingPeer[] = "333333333";
constexpr char kPassword[] = "demo";
constexpr char kTwoFactorCode[] = "123456";
// The restarting peer restarts after this many ticks and is back this many after the reconnect.
constexpr std::uint64_t kRestartAfterSteps = 3 * kDemoPeerFps;
// Counted in ticks, so a peer stepped by hand needs as many steps and not the time itself.
constexpr std::uint64_t kBackAfterSteps = 2 * kDemoPeerFps;

// Ten groups of four hex digits, 49 characters: longer than a tab's tooltip line.
constexpr const char* kDemoFingerprint = "3F9A 71C2 0B8E D4A6 5E17 C93B 28F0 A6D1 7B4E 9C05";

// All that one session's peer remembers. Once in the map it is read and changed under
// Peers::mutex, ticks included.
struct Peer
{
    std::int64_t port = 0;
    std::string id;
    // Number of the next picture. It moves on only when a display took one, while `steps` counts
    // every tick, silent ones too.
    std::uint32_t frame = 0;
    std::uint64_t steps = 0;
    // Clearing this makes the next tick that is not silent send the whole introduction again.
    bool introduced = false;
    // Chat messages not answered yet.
    int chatAnswers = 0;
    // The password or code the peer asks for was given; the question was asked.
    bool admitted = false;
    bool asked = false;
    // Sends nothing but what a reconnect brings: offline, or restarting until `backAt`.
    bool silent = false;
    // Stays set once the restart happened, so the peer does it a single time.
    bool restarted = false;
    // The value of `steps` at which the peer returns; empty until a reconnect asks for it.
    std::optional<std::uint64_t> backAt;
    // Events the session's calls answer with, posted on the next tick.
    std::vector<std::string> queued;
    // The next frame is drawn here and swapped in: the core's buffer is the one the UI reads.
    std::vector<std::uint8_t> spare;
    // The peer's displays (one may be unplugged) and the indices of those it streams, in order.
    std::vector<DemoDisplay> displays{std::begin(kDemoDisplays), std::end(kDemoDisplays)};
    // Each entry must be a valid index into `displays`, since the drawing code uses it unchecked.
    std::vector<std::int32_t> inView{0};
    // The cursor's shape goes out once, with the first tick that uses textures; its position
    // follows on each such tick.
    bool cursorSent = false;
    // When false the ticks still post events and the quality status but draw no frames.
    bool video = true;
};

struct Peers
{
    // Destroying a running std::thread would end the process, so the clock is stopped while the
    // members it uses still exist.
    ~Peers() { runDemoPeers(false); }

    std::mutex mutex;
    // The transparent comparison lets a string_view be looked up without building a string.
    std::map<std::string, Peer, std::less<>> bySession;
    // Sessions added without video, until their peer starts.
    std::set<std::string, std::less<>> withoutVideo;
    // Guarded by the mutex; it keeps the clock's loop going and ends its wait.
    bool freeRunning = false;
    std::condition_variable wake;
    std::thread clock;
};

Peers& peers()
{
    // Built on first use, which C++ makes safe when several threads come at once.
    static Peers instance;
    return instance;
}

std::string msgboxEvent(const char* type, const char* title, const char* text, bool hasRetry = false)
{
    return Json{{"name", "msgbox"}, {"type", type}, {"title", title},
                {"text", text},     {"link", ""},   {"hasRetry", hasRetry ? "true" : ""}}
        .dump();
}

std::string offlineEvent()
{
    return msgboxEvent("error", "Connection Error", "Remote desktop is offline", true);
}

Json displayJson(const DemoDisplay& d)
{
    return {{"x", d.x},
            {"y", d.y},
            {"width", d.width},
            {"height", d.height},
            {"cursor_embedded", 0},
            {"original_width", d.width},
            {"original_height", d.height}};
}

std::string displaysText(const Peer& peer)
{
    Json list = Json::array();
    for (const auto& d : peer.displays) {
        list.push_back(displayJson(d));
    }
    // A text holding JSON, not an array: the events carry the list as a string field.
    return list.dump();
}

const Json& resolutionsJson()
{
    static const Json resolutions =
        Json::array({{{"width", 1920}, {"height", 1080}}, {{"width", 1280}, {"height", 720}}});
    return resolutions;
}

// The peer's answer to a display it now streams; the fields are texts, as in "peer_info".
std::string switchDisplayEvent(std::int32_t index, const DemoDisplay& d)
{
    return Json{{"name", "switch_display"},
                {"display", std::to_string(index)},
                {"x", std::to_string(d.x)},
                {"y", std::to_string(d.y)},
                {"width", std::to_string(d.width)},
                {"height", std::to_string(d.height)},
                {"cursor_embedded", "0"},
                {"original_width", std::to_string(d.width)},
                {"original_height", std::to_string(d.height)},
                {"resolutions", resolutionsJson().dump()}}
        .dump();
}

std::string peerInfoEvent(const Peer& peer)
{
    // The first display in view counts as the current one, or 0 when unplugging left none.
    const std::int32_t current = peer.inView.empty() ? 0 : peer.inView.front();
    return Json{{"name", "peer_info"},
                {"version", "1.4.6"},
                {"username", "demo"},
                {"hostname", "demo-host"},
                {"platform", "Mac OS"},
                {"sas_enabled", "false"},
                {"current_display", std::to_string(current)},
                {"displays", displaysText(peer)},
                {"features", Json{{"privacy_mode", false}}.dump()},
                {"resolutions", resolutionsJson().dump()},
                {"platform_additions", ""}}
        .dump();
}

// The displays of the list that the peer has, each once, in order.
std::vector<std::int32_t> displaysItHas(const Peer& peer, const std::vector<std::int32_t>& displays)
{
    std::vector<std::int32_t> out;
    for (const std::int32_t d : displays) {
        // With two displays the list 1, 7, 1, 0 becomes 1, 0. The sign is checked first, as a
        // negative index would turn into a huge one in the cast.
        if (d >= 0 && std::size_t(d) < peer.displays.size() && std::find(out.begin(), out.end(), d) == out.end()) {
            out.push_back(d);
        }
    }
    return out;
}

// Swaps the display's next frame in when its last one was released; false while it is still held.
bool offerFrame(const std::string& session, Peer& peer, std::int32_t display = 0)
{
    auto& s = state();
    const std::pair<std::string, std::size_t> key{session, std::size_t(display)};
    {
        std::lock_guard lock(s.mutex);
        auto& frame = s.frames[key];
        if (frame.ready) {
            return false;
        }
    }
    // Drawn without the state's lock, so others need not wait for it. The peers' mutex is still
    // held by the tick, so no second tick can fill the same frame meanwhile.
    const DemoDisplay& d = peer.displays[std::size_t(display)];
    peer.spare.resize(std::size_t(d.width) * std::size_t(d.height) * 4);
    renderDemoFrame(peer.frame, peer.spare.data(), d.width, d.height);
    std::lock_guard lock(s.mutex);
    auto& frame = s.frames[key];
    // The old buffer becomes the next spare, so with an unchanged size no memory is allocated per
    // frame.
    frame.bytes.swap(peer.spare);
    frame.ready = true;
    return true;
}

// The question of a peer that asks before it connects; none for the others.
std::optional<std::string> admissionQuestion(const Peer& peer)
{
    if (peer.id == kPasswordPeer) {
        return msgboxEvent("input-password", "Password Required", "");
    }
    if (peer.id == kTwoFactorPeer) {
        return msgboxEvent("input-2fa", "2FA", "");
    }
    return std::nullopt;
}

// What comes before the frames: the queued answers, the question, the introduction, and the
// offline and restarting peers' turns. False when the peer sends no frame this tick.
bool beforeFrames(Peer& peer, bool& open)
{
    // Taken out as a whole and posted in order. This comes before the silence check, which is how
    // an offline peer can still answer a reconnect.
    for (auto& text : std::exchange(peer.queued, {})) {
        // `open` tells the two kinds of false apart: unset means the stream is gone, set means
        // just a quiet tick.
        if (!postEvent(peer.port, std::move(text))) {
            open = false;
            return false;
        }
    }
    // The restarted peer returns as a new connection, so it introduces itself in this same tick.
    if (peer.backAt && peer.steps >= *peer.backAt) {
        peer.backAt.reset();
        peer.silent = false;
        peer.introduced = false;
    }
    if (peer.silent) {
        return false;
    }
    if (!peer.introduced) {
        // Asks once, then waits tick after tick until a login or code call admits it. A wrong
        // answer queues its own message.
        if (auto question = admissionQuestion(peer); question && !peer.admitted) {
            if (!peer.asked) {
                peer.asked = true;
                open = postEvent(peer.port, *question);
            }
            return false;
        }
        peer.introduced = true;
        if (!postEvent(peer.port,
                       R"({"name":"connection_ready","secure":"true","direct":"true","stream_type":"TCP"})") ||
            !postEvent(peer.port, std::string(R"({"name":"fingerprint","fingerprint":")") + kDemoFingerprint + "\"}") ||
            !postEvent(peer.port, peerInfoEvent(peer))) {
            open = false;
            return false;
        }
        // The offline peer introduces itself first and then falls silent for good, as nothing but
        // `backAt` ends a silence.
        if (peer.id == kOfflinePeer) {
            peer.silent = true;
            open = postEvent(peer.port, offlineEvent());
            return false;
        }
    }
    if (peer.id == kRestartingPeer && !peer.restarted && peer.steps >= kRestartAfterSteps) {
        peer.restarted = true;
        peer.silent = true;
        open = postEvent(peer.port, msgboxEvent("restarting", "Restarting remote device", "remote_restarting_tip"));
        return false;
    }
    return true;
}

// A 32 × 32 arrow, white with a black edge, its tip the hot spot.
std::string cursorDataEvent()
{
    constexpr int kSize = 32;
    Json colors = Json::array();
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Last column inside the arrow for this row: 0 at the tip, 8 in row 12 and 15 in row
            // 23, the bottom one.
            const int edge = y * 2 / 3;
            const bool inside = y < 24 && x <= edge;
            const bool rim = inside && (x == 0 || x == edge || y == 23);
            const int shade = rim ? 0 : 255;
            for (int channel : {shade, shade, shade, inside ? 255 : 0}) {
                // Pixels outside are zero in all four channels, so they are transparent.
                colors.push_back(inside ? channel : 0);
            }
        }
    }
    return Json{
        {"name", "cursor_data"},      {"id", "1"}, {"hotx", "0"}, {"hoty", "0"}, {"width", kSize}, {"height", kSize},
        {"colors", std::move(colors)}}
        .dump();
}

// Round the middle of display 0, once every four seconds.
std::string cursorPositionEvent(std::uint64_t step)
{
    // The remainder keeps the angle within one turn. Step 0 is 200 pixels right of the middle, and
    // a quarter of the way on, at kDemoPeerFps, it is 200 below.
    const double angle = double(step % (4 * kDemoPeerFps)) * 2 * 3.14159265358979 / (4 * kDemoPeerFps);
    const int x = kDemoPeerWidth / 2 + int(200 * std::cos(angle));
    const int y = kDemoPeerHeight / 2 + int(200 * std::sin(angle));
    return Json{{"name", "cursor_position"}, {"x", std::to_string(x)}, {"y", std::to_string(y)}}.dump();
}

// Draws the display's next frame into its registered texture sink; false where none takes it.
bool drawTexture(const std::string& session, Peer& peer, std::int32_t display)
{
    const DemoDisplay& d = peer.displays[std::size_t(display)];
    peer.spare.resize(std::size_t(d.width) * std::size_t(d.height) * 4);
    // Draws into the same spare buffer as offerFrame, which starts afresh if no sink takes this
    // picture.
    renderDemoFrame(peer.frame, peer.spare.data(), d.width, d.height);
    return postTextureFrame(session, display, d.width, d.height, peer.spare);
}

// One tick of a peer; false when its stream no longer takes posts.
bool step(const std::string& session, Peer& peer)
{
    bool open = true;
    if (!beforeFrames(peer, open)) {
        // Quiet ticks count too, otherwise a silent peer would never reach `backAt`.
        ++peer.steps;
        return open;
    }
    // Reached only after the introduction, so messages sent earlier keep their answers waiting
    // until then.
    for (; peer.chatAnswers > 0; --peer.chatAnswers) {
        if (!postEvent(peer.port, Json{{"name", "chat_client_mode"}, {"text", kChatAnswer}}.dump())) {
            return false;
        }
    }
    const bool textures = demoTextures();
    if (textures) {
        if (!peer.cursorSent && !postEvent(peer.port, cursorDataEvent())) {
            return false;
        }
        peer.cursorSent = true;
        if (!postEvent(peer.port, cursorPositionEvent(peer.steps))) {
            return false;
        }
    }
    // An empty list to loop over when video is off; being a named object, it lets the loop refer
    // to either list without a copy.
    static const std::vector<std::int32_t> kNoDisplays;
    bool offered = false;
    for (const std::int32_t display : peer.video ? peer.inView : kNoDisplays) {
        // With several displays in view the App shows each through its texture, as a core draws them.
        if ((textures || peer.inView.size() > 1) && drawTexture(session, peer, display)) {
            // A texture frame is complete once drawn. The other way needs the postRgba below to
            // announce which display's buffer is ready, and if that buffer is still held the
            // display skips this tick.
            offered = true;
        } else if (offerFrame(session, peer, display)) {
            offered = true;
            if (!postRgba(peer.port, display)) {
                return false;
            }
        }
    }
    // One step for the whole tick, so displays drawn together show the same picture. If none took
    // a frame, the number stays and that picture is tried again.
    if (offered) {
        ++peer.frame;
    }
    // The status goes out every kDemoPeerFps ticks, about once a second on the clock. A quiet tick
    // returns earlier, so a status due then is left out.
    if (++peer.steps % kDemoPeerFps == 0) {
        Json fps = Json::object();
        for (const std::int32_t display : peer.inView) {
            fps[std::to_string(display)] = kDemoPeerFps;
        }
        const Json quality = {
            {"name", "update_quality_status"}, {"speed", "2.1MB/s"},    {"fps", fps.dump()}, {"delay", "12"},
            {"target_bitrate", "4000"},        {"codec_format", "VP9"}, {"chroma", "4:2:0"}};
        return postEvent(peer.port, quality.dump());
    }
    return true;
}

void runClock()
{
    auto& all = peers();
    // Held through a whole round of ticks and released only in the wait, so calls from other
    // threads take effect between rounds.
    std::unique_lock lock(all.mutex);
    auto next = std::chrono::steady_clock::now();
    while (all.freeRunning) {
        for (auto it = all.bySession.begin(); it != all.bySession.end();) {
            // erase returns the entry after the removed one, so dropping a peer does not disturb
            // the loop.
            it = step(it->first, it->second) ? std::next(it) : all.bySession.erase(it);
        }
        // Counted from the last due time, not from now, so the time spent drawing does not add up
        // to a drift. The division drops fractions: 30 frames a second would give 33 ms.
        next += std::chrono::milliseconds(1000 / kDemoPeerFps);
        // The predicate ends the wait early when the clock is stopped and ignores spurious
        // wakeups.
        all.wake.wait_until(lock, next, [&all] { return !all.freeRunning; });
    }
}

} // namespace

void renderDemoFrame(std::uint32_t n, std::uint8_t* bytes)
{
    renderDemoFrame(n, bytes, kDemoPeerWidth, kDemoPeerHeight);
}

// `bytes` must hold width × height × 4 bytes, and the strip in the lower third must be at least as
// tall as the square. Each area is drawn as one row and then copied down.
void renderDemoFrame(std::uint32_t n, std::uint8_t* bytes, int width, int height)
{
    // White, yellow, cyan, green, magenta, red, blue, black, as B, G, R.
    static constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                 {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    const int barsHeight = height * 2 / 3;
    const std::size_t row = std::size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
        // Splits the width into eight: at 1920 pixels column 240 starts bar 1 and column 1919 is
        // in bar 7.
        const auto& bar = kBars[x * 8 / width];
        std::uint8_t* p = bytes + std::size_t(x) * 4;
        p[0] = bar[0];
        p[1] = bar[1];
        p[2] = bar[2];
        p[3] = 255;
    }
    for (int y = 1; y < barsHeight; ++y) {
        std::memcpy(bytes + row * std::size_t(y), bytes, row);
    }
    // The square moves along a dark strip below the bars, where it shows on every column.
    std::uint8_t* strip = bytes + row * std::size_t(barsHeight);
    for (std::size_t i = 0; i < row; i += 4) {
        strip[i] = strip[i + 1] = strip[i + 2] = 40;
        strip[i + 3] = 255;
    }
    for (int y = barsHeight + 1; y < height; ++y) {
        std::memcpy(bytes + row * std::size_t(y), strip, row);
    }
    // Multiplied in 64 bits so that large frame numbers do not overflow. At width 1920 the range
    // is 1840: frame 459 is at 1836 and frame 460 back at 0.
    const int left = int((std::uint64_t(n) * kStepPixels) % (width - kSquare));
    // Centred in the strip: with height 1080 the bars take 720 rows, the strip 360, and the square
    // starts at row 860.
    const int top = barsHeight + (height - barsHeight - kSquare) / 2;
    for (int y = top; y < top + kSquare; ++y) {
        std::memset(bytes + row * std::size_t(y) + std::size_t(left) * 4, 255, std::size_t(kSquare) * 4);
    }
    // The first pixel carries the frame number in the machine's byte order, so a reader can tell
    // which frame it has. It comes last, as the row copies would repeat it and the bars overwrite
    // it.
    std::memcpy(bytes, &n, sizeof n);
}

void startDemoPeer(const std::string& session, std::int64_t port, const std::string& peerId,
                   const std::vector<std::int32_t>& displays)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    Peer peer;
    peer.port = port;
    peer.id = peerId;
    // If the list names no display the peer has, the default of display 0 stays.
    if (auto asked = displaysItHas(peer, displays); !asked.empty()) {
        peer.inView = std::move(asked);
    }
    // erase returns how many entries it removed, so this reads the note and uses it up in one go.
    peer.video = all.withoutVideo.erase(session) == 0;
    // A peer the session already had is replaced, with its queue and counters.
    all.bySession[session] = std::move(peer);
}

// Has to come before startDemoPeer, which reads the note; a peer already running is not changed.
void noteDemoSessionVideo(const std::string& session, bool video)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    if (video) {
        all.withoutVideo.erase(session);
    } else {
        all.withoutVideo.insert(session);
    }
}

namespace {

void demoPeerLogin(const std::string& session, const std::string& password)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    auto it = all.bySession.find(session);
    // Passwords for other kinds of peer, or after admission, are ignored.
    if (it == all.bySession.end() || it->second.id != kPasswordPeer || it->second.admitted) {
        return;
    }
    if (password == kPassword) {
        // Nothing is posted here; the next tick finds the peer admitted and introduces it.
        it->second.admitted = true;
    } else {
        it->second.queued.push_back(msgboxEvent("re-input-password", "Password Required", "Wrong Password"));
    }
}

void demoPeerSend2Fa(const std::string& session, const std::string& code)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    auto it = all.bySession.find(session);
    if (it == all.bySession.end() || it->second.id != kTwoFactorPeer || it->second.admitted) {
        return;
    }
    if (code == kTwoFactorCode) {
        it->second.admitted = true;
    } else {
        // The same kind of question again, with the reason as its text; `asked` stays set, so the
        // plain one is not repeated.
        it->second.queued.push_back(msgboxEvent("input-2fa", "2FA", "Wrong 2FA Code"));
    }
}

void demoPeerReconnect(const std::string& session)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    auto it = all.bySession.find(session);
    if (it == all.bySession.end()) {
        return;
    }
    Peer& peer = it->second;
    if (peer.id == kOfflinePeer) {
        peer.queued.push_back(offlineEvent());
    } else if (peer.id == kRestartingPeer && peer.silent) {
        // A further reconnect during the silence sets the time anew, so the wait counts from the
        // last one.
        peer.backAt = peer.steps + kBackAfterSteps;
    } else if (!peer.silent) {
        // A new connection introduces itself again; an admitted peer does not ask again.
        peer.introduced = false;
        peer.asked = false;
    }
}

const std::string& textAt(const RecordedCall& call, std::size_t index)
{
    // The function returns a reference, so the empty text for a missing argument has to outlive
    // the call.
    static const std::string kNone;
    return index < call.arguments.size() ? call.arguments[index].bytes : kNone;
}

// The peer streams the asked displays that it has from now on, each announced by a
// "switch_display" on its next tick; a list naming none of them changes nothing.
void demoPeerSwitchDisplay(const std::string& session, const std::vector<std::int32_t>& displays)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    auto it = all.bySession.find(session);
    // An unknown session gives an empty list too, so one check covers both cases.
    auto inView = it == all.bySession.end() ? std::vector<std::int32_t>{} : displaysItHas(it->second, displays);
    if (inView.empty()) {
        return;
    }
    // The announcements are built before the list is moved into the peer below, which empties it.
    for (const std::int32_t d : inView) {
        it->second.queued.push_back(switchDisplayEvent(d, it->second.displays[std::size_t(d)]));
    }
    it->second.inView = std::move(inView);
}

} // namespace

// True means the method is one handled here, even if the session is unknown or the call changed
// nothing.
bool hearDemoPeerCall(std::string_view method, const RecordedCall& call)
{
    const std::string session = sessionText(textAt(call, 0));
    if (method == "sessionLogin") {
        demoPeerLogin(session, textAt(call, 3));
    } else if (method == "sessionSend2Fa") {
        demoPeerSend2Fa(session, textAt(call, 1));
    } else if (method == "sessionReconnect") {
        demoPeerReconnect(session);
    } else if (method == "sessionSwitchDisplay") {
        const std::size_t list = 2;
        // This call has the session in its second argument, unlike the others, and the displays in
        // its third.
        demoPeerSwitchDisplay(sessionText(textAt(call, 1)), list < call.arguments.size() ? call.arguments[list].integers
                                                                                         : std::vector<std::int32_t>{});
    } else {
        return false;
    }
    return true;
}

void stopDemoPeer(const std::string& session)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    // Nothing is posted to the session, and an unknown one is no error.
    all.bySession.erase(session);
}

std::string demoPeerIdOf(const std::string& session)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    auto it = all.bySession.find(session);
    return it == all.bySession.end() ? std::string() : it->second.id;
}

void answerDemoChat(const std::string& session)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    if (auto it = all.bySession.find(session); it != all.bySession.end()) {
        // Only counted here; each count becomes one answer on a tick that gets past the
        // introduction.
        ++it->second.chatAnswers;
    }
}

bool queueDemoSessionEvent(const std::string& session, std::string json)
{
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    auto it = all.bySession.find(session);
    if (it == all.bySession.end()) {
        return false;
    }
    // Events queued between two ticks go out in the order they came.
    it->second.queued.push_back(std::move(json));
    return true;
}

void takeDemoScreenshot(const std::string& session)
{
    queueDemoSessionEvent(session, Json{{"name", "screenshot"}, {"msg", ""}}.dump());
}

// Returns an error text for an unknown session, otherwise what writePng returns. The picture is
// drawn anew from the frame number at the default size, not copied from a display's buffer.
std::string saveDemoScreenshot(const std::string& session, const std::string& path)
{
    std::uint32_t frame = 0;
    {
        auto& all = peers();
        std::lock_guard lock(all.mutex);
        auto it = all.bySession.find(session);
        if (it == all.bySession.end()) {
            return "No such session";
        }
        // Only the number is taken under the lock, so drawing and writing the file do not hold up
        // the ticks.
        frame = it->second.frame;
    }
    std::vector<std::uint8_t> bytes(std::size_t(kDemoPeerWidth) * kDemoPeerHeight * 4);
    renderDemoFrame(frame, bytes.data());
    return writePng(path, kDemoPeerWidth, kDemoPeerHeight, bytes.data());
}

bool demoTextures()
{
    const char* on = std::getenv("VARNO_DEMO_TEXTURES");
    return on && std::string_view(on) == "1";
}

void hearDemoMouse(const std::string& session, const std::string& message)
{
    // The level word of the App's log filter, before any per-target rules.
    static const bool debug = [] {
        // Read on the first call and kept, so later changes to the variable have no effect.
        const char* spec = std::getenv("VARNO_LOG");
        // Without a comma, find gives npos and the whole text is the level. "debug,net=trace"
        // yields "debug", while "net=debug" matches neither level.
        const std::string level = spec ? std::string(spec).substr(0, std::string(spec).find(',')) : std::string();
        return level == "debug" || level == "trace";
    }();
    if (!debug) {
        return;
    }
    std::string peer;
    {
        auto& all = peers();
        std::lock_guard lock(all.mutex);
        auto it = all.bySession.find(session);
        if (it == all.bySession.end()) {
            return;
        }
        // Copied so that the slow write to stderr happens after the lock is released.
        peer = it->second.id;
    }
    std::fprintf(stderr, "stand-in core: demo peer %s got mouse %s\n", peer.c_str(), message.c_str());
}

void stopAllDemoPeers()
{
    // Called before taking the lock, since it locks the same mutex itself and waits for a thread
    // that needs it.
    runDemoPeers(false);
    auto& all = peers();
    std::lock_guard lock(all.mutex);
    all.bySession.clear();
    all.withoutVideo.clear();
}

// False both for an unknown session and for one whose stream closed during this tick.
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
    // Goes out at once, without the lock, and so ahead of events still queued. A refused post
    // leaves the peer in place.
    return postEvent(port, std::move(json));
}

bool unplugDemoDisplay(std::string_view sessionId, std::int32_t display)
{
    std::int64_t port = 0;
    std::string displays;
    {
        auto& all = peers();
        std::lock_guard lock(all.mutex);
        auto it = all.bySession.find(sessionId);
        if (it == all.bySession.end() || display < 0 || std::size_t(display) >= it->second.displays.size()) {
            return false;
        }
        Peer& peer = it->second;
        peer.displays.erase(peer.displays.begin() + display);
        // The displays after it move down one place, as the peer's list now numbers them.
        std::erase(peer.inView, display);
        // With displays 0 and 2 in view, unplugging 1 leaves 0 and 1. If the unplugged one was the
        // only one in view, the list is empty and no frames follow.
        for (auto& d : peer.inView) {
            d -= d > display ? 1 : 0;
        }
        port = peer.port;
        // Built while the lock is held, so the text matches the list just changed.
        displays = displaysText(peer);
    }
    return postEvent(port, Json{{"name", "sync_peer_info"}, {"displays", displays}}.dump());
}

void runDemoPeers(bool freeRunning)
{
    auto& all = peers();
    std::thread stopped;
    {
        std::lock_guard lock(all.mutex);
        // Asking for the state it already has does nothing, so there is never a second clock
        // thread.
        if (all.freeRunning == freeRunning) {
            return;
        }
        all.freeRunning = freeRunning;
        if (freeRunning) {
            // The new thread waits for the mutex until this function returns.
            all.clock = std::thread(runClock);
            return;
        }
        // Moved out under the lock but joined after it, because the clock needs the mutex to leave
        // its wait; joining with it held would hang.
        stopped = std::move(all.clock);
    }
    all.wake.notify_all();
    if (stopped.joinable()) {
        stopped.join();
    }
}

} // namespace standin_core

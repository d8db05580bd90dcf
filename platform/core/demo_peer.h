#pragma once

// The demo peer of the demo profile: a session started while a profile is loaded streams a
// moving test pattern on each display in view (eight colour bars over the top two thirds, a white
// square moving 4 px a frame along the dark strip below them, the frame number in the first four
// bytes) after "connection_ready" and "peer_info", and one "update_quality_status" a second. It has
// two displays side by side (kDemoDisplays); the displays in view are the ones the session started
// with (display 0 for sessionStart) until sessionSwitchDisplay names others, each answered by a
// "switch_display" event; unplugDemoDisplay (control.h) takes one away with a "sync_peer_info". Some ids differ:
// "111111111" asks for the password "demo" first ("re-input-password" for a wrong one),
// "222222222" for the two-factor code "123456"; "999999999" reports itself offline (an error box
// with retry) after its first peer information and on every reconnect; "333333333" sends
// "restarting" after 3 s and comes back 2 s after the reconnect. A display's next frame comes only after
// the previous one was released. It moves when stepped (stepDemoPeer), or at kDemoPeerFps on a thread of its own.
// Each chat message sent to it is answered on its next tick by one "chat_client_mode" event.
// A session added as a camera view (sessionAddSync's isViewCamera) is introduced with a
// "fingerprint" event too, the key's hex in groups of four.
// With VARNO_LOG at debug or trace it writes each mouse message it receives to stderr.
// With VARNO_DEMO_TEXTURES=1 (demoTextures), or several displays in view, it draws each frame into
// the texture sink the session registered for the display (postTextureFrame; a frame where none is
// registered). With VARNO_DEMO_TEXTURES=1 it also posts one
// 32 × 32 arrow as "cursor_data" and a "cursor_position" each tick, going round a circle in 4 s.

#include "control.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin_core {

inline constexpr int kDemoPeerWidth = 1280;
inline constexpr int kDemoPeerHeight = 720;

struct DemoDisplay
{
    int x;
    int y;
    int width;
    int height;
};
// The peer's displays in order: display 0 (kDemoPeerWidth × kDemoPeerHeight) and display 1 to its right.
inline constexpr DemoDisplay kDemoDisplays[] = {{0, 0, kDemoPeerWidth, kDemoPeerHeight},
                                                {kDemoPeerWidth, 0, 1024, 768}};

// VARNO_DEMO_TEXTURES is "1": the profile's mainGetUseTextureRender answers it.
bool demoTextures();

// The recorder's, the profile's and reset's hooks.
// `displays`: what sessionStartWithDisplays asked for; display 0 when empty or none is the peer's.
void startDemoPeer(const std::string& session, std::int64_t port, const std::string& peerId,
                   const std::vector<std::int32_t>& displays = {});
// The session's calls that the peers behind some demo ids answer on their next tick
// (sessionLogin, sessionSend2Fa, sessionReconnect): true for those, which answer nothing.
bool hearDemoPeerCall(std::string_view method, const RecordedCall& call);
void stopDemoPeer(const std::string& session);
// Whether the peer of the session added now streams frames once started (a port-forward or RDP
// session has no video); without a note it does.
void noteDemoSessionVideo(const std::string& session, bool video);
// The id the session's demo peer was started for; empty without one.
std::string demoPeerIdOf(const std::string& session);
void stopAllDemoPeers();
// A chat message reached the session's peer: it answers once on its next tick.
void answerDemoChat(const std::string& session);
// Queues one event for a demo session's stream, posted at the peer's next tick (the profile's
// answers run under the core's lock and never post themselves); false without that session.
bool queueDemoSessionEvent(const std::string& session, std::string json);

// The session's peer answers a screenshot request with a "screenshot" event at its next tick.
void takeDemoScreenshot(const std::string& session);
// Saves the peer's current frame of display 0 as a PNG at `path`: empty on success, else the
// error text.
std::string saveDemoScreenshot(const std::string& session, const std::string& path);

// A mouse message (sessionSendMouse) reached the session's peer.
void hearDemoMouse(const std::string& session, const std::string& message);

// The pattern of frame `n`, BGRA rows packed.
void renderDemoFrame(std::uint32_t n, std::uint8_t* bytes);
// The same pattern at another size (the bars over the top two thirds), for the other displays.
void renderDemoFrame(std::uint32_t n, std::uint8_t* bytes, int width, int height);

} // namespace standin_core

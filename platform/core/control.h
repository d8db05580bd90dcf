#pragma once

// Control of the stand-in core library, for tests and the stand-in host: what each function
// answers, how async functions reply, the open stream ports and posts to them, frames, and the
// record of every call and every fault the core saw.

#include "core_abi.h"
#include "core_value.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin_core {

struct Answer
{
    enum class Kind
    {
        Value,   // sync: [value, true]; async: [0, value]
        Failure, // sync: [message, false]; async: [1, code, message, details]
        Whole,   // the whole sync answer or the whole reply, as given
    };

    static Answer value(CoreValue v) { return {Kind::Value, std::move(v), {}, {}, {}}; }
    static Answer failure(std::string message, std::string code = "ERROR", CoreValue details = {})
    {
        return {Kind::Failure, {}, std::move(code), std::move(message), std::move(details)};
    }
    static Answer whole(CoreValue message) { return {Kind::Whole, std::move(message), {}, {}, {}}; }

    Kind kind = Kind::Value;
    CoreValue payload;
    std::string code;
    std::string message;
    CoreValue details;
};

enum class ReplyMode
{
    Immediate, // posted at once from a core thread (the default)
    Manual,    // the test posts with postValue or postError
    Never,
};

// An argument as the core read it, with its wire type ("session_id", "text", "optional_text",
// "bool", "i32", "u32", "usize", "i32_list", "text_list").
struct RecordedArgument
{
    std::string name;
    std::string type;
    bool isNull = false;      // an absent optional text
    std::string bytes;        // text, optional text, session id
    std::int64_t integer = 0; // bool (0 or 1), i32, u32, usize
    std::vector<std::string> texts;
    std::vector<std::int32_t> integers;
};

struct RecordedCall
{
    std::string symbol;
    std::optional<std::int64_t> port;
    std::vector<RecordedArgument> arguments;
};

struct FrameCounts
{
    int sizeQueries = 0;
    int gets = 0;
    int nexts = 0;
};

// What reset() found left over; it frees all of it.
struct ResetReport
{
    std::size_t unclaimedRecords = 0; // argument records never passed back in a call
    std::size_t unfreedAnswers = 0;   // sync answers never passed to free_WireSyncReturn
    std::size_t unreleasedArrays = 0; // external typed arrays whose release never came
    std::vector<std::string> faults;
};

// Back to the start: no answers, modes, calls, frames, faults, post function, profile; one core
// thread; calls recorded.
ResetReport reset();

// What a call answers, first match wins:
//   1. the queue of one-shot answers (queueAnswer),
//   2. the standing answer (setAnswer),
//   3. the answer function (setAnswerFunction), computed from the decoded arguments,
//   4. the frames (session_get_rgba_size, session_next_rgba),
//   5. the profile's code (option scopes, translation, events a setter implies),
//   6. the profile's table of answers by function name,
//   7. the empty value of the function's result type.
// An async call computes its answer when it is made and posts it from a core thread.
void setAnswer(std::string_view symbol, Answer answer);
void queueAnswer(std::string_view symbol, Answer answer);
// Runs on the calling thread inside the wire_ call, outside the core's lock: it may use this API
// but never a wire_ function. One that throws is a fault, and its call answers a failure.
using AnswerFunction = std::function<Answer(const RecordedCall& call)>;
void setAnswerFunction(std::string_view symbol, AnswerFunction function);
// Undoes the standing answer and the answer function; queued one-shot answers stay.
void clearAnswer(std::string_view symbol);
void setReplyMode(std::string_view symbol, ReplyMode mode);
// Ports of ReplyMode::Manual calls not yet answered with postValue, postError or postMessage.
std::vector<std::int64_t> heldPorts(std::string_view symbol);

// The function of a method name of the typed API ("translate" is "wire_translate"); empty when
// the core has none.
std::string_view symbolOf(std::string_view method);
// A JSON text as a value of the function's result type; none when it does not fit.
std::optional<CoreValue> valueFromJson(std::string_view symbol, std::string_view json);
// "method(arg, …)": texts as they are, session ids in their text form, lists in brackets.
std::string formatCall(const RecordedCall& call);
std::vector<std::string> formattedCalls();
// On after load and reset(); the host turns it off so that a long run keeps its memory flat.
void setCallRecording(bool on);

// Profiles: "demo" (the core's own) or the path of a profile file, which may start from the demo
// profile ("extends": "demo"). The writable option scopes are kept in one file below `home`
// (an empty home keeps them in memory only). A profile that fails to load is reported once on
// stderr and listed by profileErrors(); the core then answers empty values. True when it loaded.
bool loadProfile(std::string_view profile, const std::filesystem::path& home);
std::vector<std::string> profileErrors();
// The loaded profile's name ("demo" or the path); empty without one.
std::string profileName();
// Scopes: "main", "local", "local_ui", "user_default", "buildin", "fixed", "cm",
// "peer,<id>", "peer_ui,<id>", "session,<session id>", "toggle,<session id>". An empty value removes the key.
std::optional<std::string> profileOption(std::string_view scope, std::string_view key);
void setProfileOption(std::string_view scope, std::string_view key, std::string value);

// The core threads that post; waits for what they are doing first.
void setCoreThreads(std::size_t count);
// Waits until the core threads have posted everything they were given.
void drain();

// Posts from a core thread and answers what the post function answered.
bool postValue(std::int64_t port, CoreValue value);
bool postError(std::int64_t port, std::string code, std::string message, CoreValue details = {});
bool postMessage(std::int64_t port, CoreValue message);
bool postEvent(std::int64_t port, std::string json);
bool postRgba(std::int64_t port, std::int32_t display);
bool postTexture(std::int64_t port, std::int32_t display, bool gpu);
bool postText(std::int64_t port, std::string text);
// Writes a BGRA frame of width × height (rows of width × 4 bytes) through the texture sink the
// session registered last for the display and kind (sessionRegisterPixelbufferTexture or
// sessionRegisterGpuTexture; a new registration replaces the earlier one, 0 withdraws it), then
// posts the Texture item on the session's stream. False without a registration or a session
// stream, when the sink refuses the buffer (closed, bad size) or the bytes do not fit the size.
bool postTextureFrame(std::string_view sessionId, std::int32_t display, std::int32_t width, std::int32_t height,
                      std::span<const std::uint8_t> bytes, bool gpu = false);
// Posts to every open global stream opened with this argument ("main", "cm", "remote,<id>", …);
// answers how many took it. A stream whose port refused a post counts as closed from then on.
int postText(std::string_view streamArgument, std::string text);
// The arguments of the open global streams, in the order they were opened.
std::vector<std::string> globalStreamArguments();
bool endStream(std::int64_t port);
// Rgba items for displays first, first + 1, …: every core thread posts its own consecutive share
// at the same time as the others. Answers how many posts were accepted.
std::size_t postRgbaBurst(std::int64_t port, std::int32_t first, std::size_t count);
// `count` posts of the same stream text, shared out between the core threads the same way.
std::size_t postTextBurst(std::int64_t port, std::string text, std::size_t count);
// `count` posts of the same session event, shared out the same way.
std::size_t postEventBurst(std::int64_t port, std::string json, std::size_t count);
// The same posts, answering at once: the caller handles what arrives while the core threads post;
// the future gives how many posts were accepted.
std::future<std::size_t> startEventBurst(std::int64_t port, std::string json, std::size_t count);

// The ports stream functions were called with, in call order.
std::vector<std::int64_t> streamPorts(std::string_view symbol);

// The demo peer of each session started while a profile is loaded (sessionStart or
// sessionStartWithDisplays; sessionClose ends it). A step posts what its next tick would: the
// first "connection_ready" and "peer_info", each one a frame of display 0 unless the last is still
// held, every kDemoPeerFps-th an "update_quality_status". False when the session has no demo peer
// (or its stream stopped taking posts). Tests step it; the host runs every demo peer at
// kDemoPeerFps on a thread of the core's.
inline constexpr int kDemoPeerFps = 30;
bool stepDemoPeer(std::string_view sessionId);
void runDemoPeers(bool freeRunning);
// An event on the stream of the session's demo peer (a terminal host's output); false without one.
bool postToDemoSession(std::string_view sessionId, std::string json);
// Unplugs display `display` of the session's demo peer: it streams the rest (the later ones one
// place down) and posts "sync_peer_info" with its new list at once. False without such a peer or display.
bool unplugDemoDisplay(std::string_view sessionId, std::int32_t display);

// Frames by the session id's text form and display.
void setFrame(std::string_view sessionId, std::size_t display, std::vector<std::uint8_t> bytes);
// Makes the last frame ready again without copying it.
void rearmFrame(std::string_view sessionId, std::size_t display);
const std::uint8_t* frameAddress(std::string_view sessionId, std::size_t display);
FrameCounts frameCounts(std::string_view sessionId, std::size_t display);
// On by default: a handed-back frame is filled with 0xDD, so a read after hand-back shows.
void setPoisonOnRelease(bool on);
inline constexpr std::uint8_t kPoison = 0xDD;

// Storage of the next int-32 lists one byte off its alignment.
void setMisalignedInt32Storage(bool on);

// The HTTP engine behind mainHttpRequest and mainGetHttpStatus (libcurl, real requests): off
// after reset(), on with the demo profile; while off, those two answer as scripted.
void setHttpEngine(bool on);

std::vector<RecordedCall> calls();
// Forgets the recorded calls, so that long runs keep their memory flat.
void clearCalls();
std::size_t storePostCalls();
WirePostFn storedPostFunction();
std::size_t freedAnswers();
std::size_t liveAnswers();
std::size_t releasedArrays();
std::vector<std::string> faults();

} // namespace standin_core

#pragma once

// The stand-in core's process-wide state behind the control API, the support functions and the
// generated exports.

#include "control.h"
#include "core_threads.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace standin_core {

struct RecordInfo
{
    enum class Kind
    {
        Bytes,
        Int32s,
        Strings,
    };
    Kind kind;
    void* storage; // what to free besides the record itself
};

struct Frame
{
    std::vector<std::uint8_t> bytes;
    bool ready = false;
    FrameCounts counts;
};

// The sinks a session registered for one display, as the addresses the UI gave; 0 is none.
struct TextureSinks
{
    std::uintptr_t pixelbuffer = 0;
    std::uintptr_t gpu = 0;
};

struct CoreState
{
    std::mutex mutex;
    WirePostFn post = nullptr;
    std::size_t storePostCalls = 0;
    std::unordered_map<void*, RecordInfo> records;
    std::unordered_set<WireValue*> liveAnswers;
    std::size_t freedAnswers = 0;
    std::unordered_map<std::uintptr_t, void*> externals;
    std::uintptr_t nextExternal = 1;
    std::size_t releasedArrays = 0;
    std::map<std::string, std::deque<Answer>, std::less<>> queuedAnswers;
    std::map<std::string, Answer, std::less<>> standingAnswers;
    std::map<std::string, AnswerFunction, std::less<>> answerFunctions;
    std::map<std::string, ReplyMode, std::less<>> replyModes;
    std::map<std::string, std::vector<std::int64_t>, std::less<>> heldPorts;
    std::map<std::string, std::vector<std::int64_t>, std::less<>> streamPorts;
    // Open global streams by port, with the argument each was opened with, in opening order.
    std::vector<std::pair<std::int64_t, std::string>> globalStreams;
    std::vector<RecordedCall> calls;
    bool recordCalls = true;
    std::vector<std::string> profileErrors;
    std::map<std::pair<std::string, std::size_t>, Frame> frames;
    std::map<std::pair<std::string, std::size_t>, TextureSinks> textures;
    // The port of each session's stream (sessionStart, sessionStartWithDisplays) by session id.
    std::map<std::string, std::int64_t, std::less<>> sessionStreams;
    bool poisonOnRelease = true;
    bool misalignedInt32Storage = false;
    std::vector<std::string> faults;
};

CoreState& state();
CoreThreads& coreThreads();

void addFault(std::string fault);
// The next one-shot answer, else the standing one, else the answer function's (run here, outside
// the lock); none when the symbol has none of them.
std::optional<Answer> takeAnswer(std::string_view symbol, const RecordedCall& call);
// Posts the message through the stored post function from the calling thread.
bool deliver(std::int64_t port, const CoreValue& message);

struct StreamPost;
// Posts each text to the global streams it names, from the calling thread (a core thread).
void deliverToGlobalStreams(const std::vector<StreamPost>& posts);
// The same from a core thread, without waiting.
void postToGlobalStreams(std::vector<StreamPost> posts);
// Registers a sync answer so that free_WireSyncReturn can check it.
WireValue* registerAnswer(WireValue* answer);

std::string sessionText(const std::string& bytes);

} // namespace standin_core

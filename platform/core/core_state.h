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
    std::map<std::string, ReplyMode, std::less<>> replyModes;
    std::map<std::string, std::vector<std::int64_t>, std::less<>> streamPorts;
    std::vector<RecordedCall> calls;
    std::map<std::pair<std::string, std::size_t>, Frame> frames;
    bool poisonOnRelease = true;
    bool misalignedInt32Storage = false;
    std::vector<std::string> faults;
};

CoreState& state();
CoreThreads& coreThreads();

void addFault(std::string fault);
// The next one-shot answer, else the standing one; none when the symbol has neither.
std::optional<Answer> takeAnswer(std::string_view symbol);
// Posts the message through the stored post function from the calling thread.
bool deliver(std::int64_t port, const CoreValue& message);
// Registers a sync answer so that free_WireSyncReturn can check it.
WireValue* registerAnswer(WireValue* answer);

std::string sessionText(const std::string& bytes);

} // namespace standin_core

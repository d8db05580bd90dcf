// The five support functions and the frame accessor, as the native core exports them.

#include "core_abi.h"
#include "core_state.h"
#include "wire_tree.h"

#include <cstdlib>
#include <cstring>

using namespace standin_core;

namespace {

// Allocates the record and its elements as two zeroed blocks and registers both in the shared
// state, so the block's true start stays known even when ptr is shifted by a byte. A negative
// count is noted as a fault and gives null.
template <class Record, class Element>
Record* makeRecord(int32_t len, RecordInfo::Kind kind, bool misaligned)
{
    if (len < 0) {
        addFault("a record for a negative count " + std::to_string(len));
        return nullptr;
    }
    auto* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
    // One spare element so that a 0-count record still has storage of its own.
    const std::size_t bytes = (static_cast<std::size_t>(len) + 1) * sizeof(Element) + 1;
    // For 3 four-byte elements this is (3 + 1) * 4 + 1 = 17 bytes; the last byte makes room for
    // the shift, which then uses bytes 1 to 16.
    auto* storage = static_cast<char*>(std::calloc(1, bytes));
    record->ptr = reinterpret_cast<Element*>(misaligned ? storage + 1 : storage);
    record->len = len;
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.records.emplace(record, RecordInfo{kind, storage});
    return record;
}

} // namespace

extern "C" {

void store_post_message_fn(WirePostFn post)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.post = post;
    ++s.storePostCalls;
}

void free_WireSyncReturn(WireSyncReturn value)
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        // Erasing under the lock settles who frees: a second call with the same pointer finds
        // nothing and is recorded as a fault, leaving the tree alone.
        if (s.liveAnswers.erase(value) == 0) {
            s.faults.push_back("free_WireSyncReturn of a pointer the core did not answer or already freed");
            return;
        }
        ++s.freedAnswers;
    }
    freeTree(value);
}

wire_uint_8_list* new_uint_8_list_0(int32_t len)
{
    return makeRecord<wire_uint_8_list, uint8_t>(len, RecordInfo::Kind::Bytes, false);
}

wire_int_32_list* new_int_32_list_0(int32_t len)
{
    bool misaligned = false;
    {
        auto& s = state();
        // makeRecord locks the same mutex, so the flag is copied out and this lock dropped first.
        std::lock_guard lock(s.mutex);
        misaligned = s.misalignedInt32Storage;
    }
    return makeRecord<wire_int_32_list, int32_t>(len, RecordInfo::Kind::Int32s, misaligned);
}

wire_StringList* new_StringList_0(int32_t len)
{
    return makeRecord<wire_StringList, wire_uint_8_list*>(len, RecordInfo::Kind::Strings, false);
}

uint8_t* session_get_rgba(const char* session_id, int32_t display)
{
    if (session_id == nullptr || display < 0) {
        return nullptr;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto& frame = s.frames[{std::string(session_id), static_cast<std::size_t>(display)}];
    // Counted before the ready check, so asking too early counts too. The result points into the
    // frame's own bytes, not a copy.
    ++frame.counts.gets;
    return frame.ready ? frame.bytes.data() : nullptr;
}

} // extern "C"

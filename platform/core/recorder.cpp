/*
 * Turns one call across the C interface into a RecordedCall and then into an answer. A Recorder
 * takes the arguments one by one, in the order later code reads them by position, copying each
 * record's contents and freeing it. One of answerSync, answerAsync or openStream then finishes the
 * call: it logs it, updates the shared state under that state's mutex and, except for streams,
 * gets a value through answerOf. A synchronous answer goes back as a registered value tree, an
 * asynchronous one is delivered to the call's port from the core's threads, and a stream keeps its
 * port for later posts.
 */
#include "recorder.h"

#include "core_state.h"
#include "demo_peer.h"
#include "profile.h"
#include "wire_tree.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace standin_core {

namespace {

const FunctionInfo& info(std::size_t function)
{
    // The index is used as it comes, so it must be below kFunctionCount.
    return kFunctions[function];
}

// Takes a record back from the UI: reads its bytes and frees it. False for a pointer the core
// never made, or one already passed back.
bool claim(void* record, RecordInfo::Kind kind, RecordInfo& out)
{
    // The pointer is looked up by address before anything behind it is read. Erasing the entry
    // makes a second claim of the same pointer fail, and `out` stays untouched on failure.
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.records.find(record);
    if (it == s.records.end() || it->second.kind != kind) {
        return false;
    }
    out = it->second;
    s.records.erase(it);
    return true;
}

std::string takeBytes(wire_uint_8_list* record, bool& ok)
{
    RecordInfo held{};
    // Only after a successful claim is the record dereferenced; null fails here too, before any
    // lookup.
    ok = record != nullptr && claim(record, RecordInfo::Kind::Bytes, held);
    if (!ok) {
        return {};
    }
    // Copied before the two frees and by length, so zero bytes inside the data survive.
    std::string bytes(reinterpret_cast<const char*>(record->ptr), static_cast<std::size_t>(record->len));
    std::free(held.storage);
    std::free(record);
    return bytes;
}

// The last resort of answerOf. Result types without a case of their own, the optional ones among
// them, become null, while Text becomes an empty text and not null.
CoreValue emptyValue(ResultType type)
{
    switch (type) {
    case ResultType::Text:
        return CoreValue::text("");
    case ResultType::Bool:
        return CoreValue::boolean(false);
    case ResultType::I32:
        return CoreValue::int32(0);
    case ResultType::I64:
    case ResultType::Usize:
        return CoreValue::int64(0);
    case ResultType::F64:
        return CoreValue::float64(0);
    case ResultType::TextList:
        return CoreValue::list({});
    default:
        return CoreValue::null();
    }
}

// Frame functions answer from the frames unless a test stored an answer for them.
std::optional<CoreValue> frameAnswer(const char* symbol, const RecordedCall& call)
{
    const bool size = std::strcmp(symbol, "wire_session_get_rgba_size") == 0;
    const bool next = std::strcmp(symbol, "wire_session_next_rgba") == 0;
    if ((!size && !next) || call.arguments.size() != 2) {
        return std::nullopt;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Indexing creates the entry when the session and display are new, so queries are counted even
    // before a first frame was posted.
    auto& frame = s.frames[{sessionText(call.arguments[0].bytes), static_cast<std::size_t>(call.arguments[1].integer)}];
    if (size) {
        ++frame.counts.sizeQueries;
        // A frame that was already taken reports 0 although its bytes are still held.
        return CoreValue::int64(frame.ready ? static_cast<std::int64_t>(frame.bytes.size()) : 0);
    }
    ++frame.counts.nexts;
    if (frame.ready) {
        // Taking a frame clears the flag and keeps the buffer. With poisonOnRelease the old bytes
        // are overwritten, so a reader that uses them after the release shows up as wrong pixels.
        frame.ready = false;
        if (s.poisonOnRelease) {
            std::memset(frame.bytes.data(), kPoison, frame.bytes.size());
        }
    }
    return CoreValue::null();
}

// The latest sink of a (session, display) and kind, kept for postTextureFrame; 0 withdraws it.
void noteTextureRegistration(const RecordedCall& call)
{
    // The two kinds have separate slots, so registering a GPU texture leaves the pixelbuffer
    // handle of the same display in place. The arguments are session, display and handle.
    const bool pixelbuffer = call.symbol == "wire_session_register_pixelbuffer_texture";
    if ((!pixelbuffer && call.symbol != "wire_session_register_gpu_texture") || call.arguments.size() != 3) {
        return;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto& sinks =
        s.textures[{sessionText(call.arguments[0].bytes), static_cast<std::size_t>(call.arguments[1].integer)}];
    (pixelbuffer ? sinks.pixelbuffer : sinks.gpu) = static_cast<std::uintptr_t>(call.arguments[2].integer);
}

} // namespace

// `port` may be empty for a call finished by answerSync; answerAsync and openStream dereference it
// and need it set.
Recorder::Recorder(std::size_t function, std::optional<std::int64_t> port)
    : m_function(function)
{
    m_call.symbol = info(function).symbol;
    m_call.port = port;
}

// The returned reference points into the argument vector and holds only until the next add, so
// callers fill it in at once.
RecordedArgument& Recorder::add(const char* name, const char* type)
{
    RecordedArgument arg;
    arg.name = name;
    arg.type = type;
    m_call.arguments.push_back(std::move(arg));
    return m_call.arguments.back();
}

void Recorder::bytesArgument(const char* name, const char* type, wire_uint_8_list* record)
{
    // The argument is added before the record is checked. A bad record thus leaves an empty
    // argument and a fault, and the arguments after it keep their positions.
    auto& arg = add(name, type);
    bool ok = false;
    arg.bytes = takeBytes(record, ok);
    if (!ok) {
        addFault(m_call.symbol + ": " + name + " is not a record of the core");
    }
}

void Recorder::sessionId(const char* name, wire_uint_8_list* record)
{
    bytesArgument(name, "session_id", record);
}

void Recorder::text(const char* name, wire_uint_8_list* record)
{
    bytesArgument(name, "text", record);
}

void Recorder::optionalText(const char* name, wire_uint_8_list* record)
{
    // Null means an absent value here and is no fault, unlike in text(); isNull keeps it apart
    // from an empty text.
    if (record == nullptr) {
        add(name, "optional_text").isNull = true;
        return;
    }
    bytesArgument(name, "optional_text", record);
}

void Recorder::boolean(const char* name, bool value)
{
    add(name, "bool").integer = value ? 1 : 0;
}

void Recorder::i32(const char* name, std::int32_t value)
{
    add(name, "i32").integer = value;
}

void Recorder::u32(const char* name, std::uint32_t value)
{
    add(name, "u32").integer = value;
}

void Recorder::usize(const char* name, std::uintptr_t value)
{
    // A value above the signed range turns negative here; noteTextureRegistration casts it back to
    // get the same handle.
    add(name, "usize").integer = static_cast<std::int64_t>(value);
}

void Recorder::i32List(const char* name, wire_int_32_list* record)
{
    auto& arg = add(name, "i32_list");
    RecordInfo held{};
    if (record == nullptr || !claim(record, RecordInfo::Kind::Int32s, held)) {
        addFault(m_call.symbol + ": " + name + " is not a record of the core");
        return;
    }
    arg.integers.resize(static_cast<std::size_t>(record->len));
    // An empty list skips the copy, so its pointers are not handed to memcpy.
    if (record->len > 0) {
        std::memcpy(arg.integers.data(), record->ptr, arg.integers.size() * sizeof(std::int32_t));
    }
    std::free(held.storage);
    std::free(record);
}

void Recorder::textList(const char* name, wire_StringList* record)
{
    auto& arg = add(name, "text_list");
    RecordInfo held{};
    if (record == nullptr || !claim(record, RecordInfo::Kind::Strings, held)) {
        addFault(m_call.symbol + ": " + name + " is not a record of the core");
        return;
    }
    // Each item is a record of its own, claimed and freed by takeBytes before the array that
    // points to it goes. A bad item leaves an empty text, so the later items keep their index.
    for (std::int32_t i = 0; i < record->len; ++i) {
        bool ok = false;
        arg.texts.push_back(takeBytes(record->ptr[i], ok));
        if (!ok) {
            addFault(m_call.symbol + ": item " + std::to_string(i) + " of " + name + " is not a record of the core");
        }
    }
    std::free(held.storage);
    std::free(record);
}

void Recorder::record()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.recordCalls) {
        s.calls.push_back(m_call);
    }
}

Answer Recorder::answerOf(std::vector<StreamPost>& posts)
{
    const auto& function = info(m_function);
    // Scripted answers come first. frameAnswer runs even when one was found, because it also
    // counts and releases: with a stored size of 5 the caller gets 5 and sizeQueries still goes up
    // by one.
    auto stored = takeAnswer(function.symbol, m_call);
    // Counted whether or not a stored answer wins.
    auto fromFrames = frameAnswer(function.symbol, m_call);
    if (stored) {
        return std::move(*stored);
    }
    if (fromFrames) {
        return Answer::value(std::move(*fromFrames));
    }
    if (auto profile = currentProfile()) {
        if (auto v = profile->answer(function, m_call, posts)) {
            return Answer::value(std::move(*v));
        }
    }
    return Answer::value(emptyValue(function.result));
}

WireValue* Recorder::answerSync()
{
    record();
    // Port-forward and RDP sessions carry no video: their demo peers send no frames.
    if (m_call.symbol == "wire_session_add_sync" && m_call.arguments.size() > 5) {
        // Either of arguments 4 and 5 being set makes the session a tunnel; the size check above
        // guarantees that index 5 exists.
        const bool tunnel = m_call.arguments[4].integer != 0 || m_call.arguments[5].integer != 0;
        noteDemoSessionVideo(sessionText(m_call.arguments[0].bytes), !tunnel);
    }
    noteTextureRegistration(m_call);
    std::vector<StreamPost> posts;
    Answer answer = answerOf(posts);
    postToGlobalStreams(std::move(posts));
    CoreValue whole;
    // The caller gets a pair whose second item tells success: [value, true] or [message, false]. A
    // Whole answer is passed on without this wrapping.
    switch (answer.kind) {
    case Answer::Kind::Value:
        whole = CoreValue::list({answer.payload, CoreValue::boolean(true)});
        break;
    case Answer::Kind::Failure:
        whole = CoreValue::list({CoreValue::text(answer.message), CoreValue::boolean(false)});
        break;
    case Answer::Kind::Whole:
        whole = answer.payload;
        break;
    }
    // Stands in for a raw pointer with an id from a counter, so the tree carries the id and
    // `externals` leads back to the pointer. The lambda takes the state's mutex itself; buildTree
    // is called without it held.
    auto adopt = [](void* elements, std::int64_t) -> void* {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        const std::uintptr_t id = s.nextExternal++;
        s.externals.emplace(id, elements);
        return reinterpret_cast<void*>(id);
    };
    return registerAnswer(buildTree(whole, adopt));
}

void Recorder::answerAsync()
{
    const auto& function = info(m_function);
    const std::int64_t port = *m_call.port;
    record();
    // A session's demo peer ends with the session, however the call is answered.
    if (m_call.symbol == "wire_session_close" && !m_call.arguments.empty()) {
        stopDemoPeer(sessionText(m_call.arguments[0].bytes));
    }
    ReplyMode mode = ReplyMode::Immediate;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (auto it = s.replyModes.find(function.symbol); it != s.replyModes.end()) {
            mode = it->second;
        }
        // The port is stored under the same lock that read the mode, in the order of the calls, so
        // a mode change cannot fall between the two steps.
        if (mode == ReplyMode::Manual) {
            s.heldPorts[function.symbol].push_back(port);
        }
    }
    // A held or never-answered call is the test's: no answer is computed for it.
    if (mode != ReplyMode::Immediate) {
        return;
    }
    std::vector<StreamPost> posts;
    Answer answer = answerOf(posts);
    CoreValue message;
    // The first item is a status: [0, value] for success, [1, code, message, details] for a
    // failure.
    switch (answer.kind) {
    case Answer::Kind::Value:
        message = CoreValue::list({CoreValue::int32(0), answer.payload});
        break;
    case Answer::Kind::Failure:
        message = CoreValue::list(
            {CoreValue::int32(1), CoreValue::text(answer.code), CoreValue::text(answer.message), answer.details});
        break;
    case Answer::Kind::Whole:
        message = answer.payload;
        break;
    }
    // The reply first, then the events the call implies, as a core would report them.
    coreThreads().run([port, message = std::move(message), posts = std::move(posts)]() mutable {
        // The lambda owns the message and the posts and has its own copy of the port, so it does
        // not depend on this Recorder still existing.
        deliver(port, message);
        deliverToGlobalStreams(posts);
    });
}

void Recorder::openStream()
{
    record();
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.streamPorts[m_call.symbol].push_back(*m_call.port);
        if (m_call.symbol == "wire_start_global_event_stream" && !m_call.arguments.empty()) {
            s.globalStreams.emplace_back(*m_call.port, m_call.arguments[0].bytes);
        }
    }
    const bool session = m_call.symbol == "wire_session_start" || m_call.symbol == "wire_session_start_with_displays";
    if (session && !m_call.arguments.empty()) {
        std::lock_guard lock(s.mutex);
        // A later start with the same session id replaces the earlier port.
        s.sessionStreams[sessionText(m_call.arguments[0].bytes)] = *m_call.port;
    }
    if (session && !m_call.arguments.empty() && currentProfile()) {
        // Arguments a start function lacks become an empty peer id or an empty display list.
        const std::string peerId = m_call.arguments.size() > 1 ? m_call.arguments[1].bytes : std::string();
        const auto displays = m_call.arguments.size() > 2 ? m_call.arguments[2].integers : std::vector<std::int32_t>{};
        startDemoPeer(sessionText(m_call.arguments[0].bytes), *m_call.port, peerId, displays);
    }
}

const FunctionInfo* functionBySymbol(std::string_view symbol)
{
    // Built once, on the first call. The keys are views of the table's own strings, which must
    // stay in place for the program's life.
    static const auto index = [] {
        std::map<std::string_view, const FunctionInfo*> out;
        for (std::size_t i = 0; i < kFunctionCount; ++i) {
            out.emplace(kFunctions[i].symbol, &kFunctions[i]);
        }
        return out;
    }();
    auto it = index.find(symbol);
    return it == index.end() ? nullptr : it->second;
}

std::string_view symbolOf(std::string_view method)
{
    static const auto index = [] {
        std::map<std::string_view, std::string_view> out;
        for (std::size_t i = 0; i < kFunctionCount; ++i) {
            out.emplace(kFunctions[i].method, kFunctions[i].symbol);
        }
        return out;
    }();
    auto it = index.find(method);
    return it == index.end() ? std::string_view() : it->second;
}

std::string formatCall(const RecordedCall& call)
{
    const FunctionInfo* function = functionBySymbol(call.symbol);
    // An unknown symbol is printed as it stands, so a call can be formatted even when the table
    // has no entry for it.
    std::string out = function ? function->method : call.symbol;
    out += "(";
    for (std::size_t i = 0; i < call.arguments.size(); ++i) {
        const auto& a = call.arguments[i];
        out += i ? ", " : "";
        if (a.isNull) {
            out += "null";
        } else if (a.type == "session_id") {
            out += sessionText(a.bytes);
        } else if (a.type == "text" || a.type == "optional_text") {
            out += a.bytes;
        } else if (a.type == "bool") {
            out += a.integer ? "true" : "false";
        } else if (a.type == "text_list" || a.type == "i32_list") {
            out += "[";
            const std::size_t n = a.type == "text_list" ? a.texts.size() : a.integers.size();
            for (std::size_t k = 0; k < n; ++k) {
                // The separator goes before every item but the first: 1 and 2 give "[1, 2]", an
                // empty list "[]".
                out += (k ? ", " : "") + (a.type == "text_list" ? a.texts[k] : std::to_string(a.integers[k]));
            }
            out += "]";
        } else {
            out += std::to_string(a.integer);
        }
    }
    return out + ")";
}

} // namespace standin_core

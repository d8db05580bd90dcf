/*
 * Keeps the core's shared state and carries posts from it to the UI. Tests script answers and
 * frames into one CoreState under its mutex, and the same state collects calls, faults and memory
 * still owed. A post becomes a CoreValue message, goes to a core thread, is built into a wire
 * tree, passed to the stored post function and freed. The post function, answer functions and
 * texture sinks are called with the state lock released, because they may come back into this
 * code. The thread pool has its own mutex, and reset() quiets the pool before it clears the state.
 */
#include "core_state.h"

#include "demo_peer.h"
#include "profile.h"
#include "wire_tree.h"

#include <texture_sink_abi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>

namespace standin_core {

namespace {

// Guards only the slot holding the pool. It is separate from the state mutex, so finding the pool
// does not wait for state work.
std::mutex& threadsMutex()
{
    static std::mutex m;
    return m;
}

// Empty until coreThreads() first fills it; read and replace it only with threadsMutex() held.
std::unique_ptr<CoreThreads>& threadsSlot()
{
    static std::unique_ptr<CoreThreads> threads;
    return threads;
}

// Runs the post on a core thread and waits for what the post function answered.
bool postFromCore(std::int64_t port, CoreValue message)
{
    std::promise<bool> answered;
    auto future = answered.get_future();
    // The promise can be captured by reference because this function stays blocked in get() until
    // the task has set the value.
    coreThreads().run([&answered, port, message = std::move(message)] { answered.set_value(deliver(port, message)); });
    return future.get();
}

// Puts the status in front of the items: reply(0, {text}) gives [0, text] for a value or stream
// item, reply(1, ...) starts an error, and reply(2) gives [2], the end of a stream.
CoreValue reply(std::int64_t first, std::vector<CoreValue> rest = {})
{
    std::vector<CoreValue> items{CoreValue::int32(static_cast<std::int32_t>(first))};
    for (auto& item : rest) {
        items.push_back(std::move(item));
    }
    return CoreValue::list(std::move(items));
}

} // namespace

CoreState& state()
{
    static CoreState instance;
    return instance;
}

// The lock covers only the lookup and the first creation. The reference holds until reset() or
// setCoreThreads() replaces the pool, so fetch it again instead of keeping it.
CoreThreads& coreThreads()
{
    std::lock_guard lock(threadsMutex());
    auto& threads = threadsSlot();
    if (!threads) {
        threads = std::make_unique<CoreThreads>(1);
    }
    return *threads;
}

// Takes the state lock itself; code that already holds the lock, such as releaseExternal, appends
// to the list directly.
void addFault(std::string fault)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.faults.push_back(std::move(fault));
}

// A queued answer is used up, while a standing one is copied and stays: with A queued and S
// standing, the first call gets A and later ones S. An emptied queue counts as no queue. An empty
// result tells the caller that nothing was scripted for the symbol.
std::optional<Answer> takeAnswer(std::string_view symbol, const RecordedCall& call)
{
    auto& s = state();
    AnswerFunction function;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.queuedAnswers.find(symbol); it != s.queuedAnswers.end() && !it->second.empty()) {
            Answer answer = std::move(it->second.front());
            it->second.pop_front();
            return answer;
        }
        if (auto it = s.standingAnswers.find(symbol); it != s.standingAnswers.end()) {
            return it->second;
        }
        auto it = s.answerFunctions.find(symbol);
        if (it == s.answerFunctions.end()) {
            return std::nullopt;
        }
        // Copied so that it can run after the lock is released; it may then replace or clear its
        // own entry without destroying the function being run.
        function = it->second;
    }
    // Whatever the function throws stops here and becomes a fault plus a failure answer, so the
    // exception does not travel on into the caller of the wire function.
    try {
        return function(call);
    } catch (const std::exception& e) {
        addFault(std::string(symbol) + ": the answer function threw: " + e.what());
    } catch (...) {
        addFault(std::string(symbol) + ": the answer function threw");
    }
    return Answer::failure("the answer function failed");
}

// Posts on the calling thread and returns what the post function answered. The lock is taken only
// in short steps: a receiver may release an external array from inside the post, and
// releaseExternal needs the same lock.
bool deliver(std::int64_t port, const CoreValue& message)
{
    auto& s = state();
    WirePostFn post = nullptr;
    {
        std::lock_guard lock(s.mutex);
        post = s.post;
    }
    if (post == nullptr) {
        addFault("a post to port " + std::to_string(port) + " before store_post_message_fn");
        return false;
    }
    std::vector<std::uintptr_t> adopted;
    // Each external array gets a number as its release context, not its address. The counter keeps
    // rising, even over reset(), so a second or late release finds no entry instead of hitting a
    // newer array that reuses the memory.
    auto adopt = [&](void* elements, std::int64_t) -> void* {
        std::lock_guard lock(s.mutex);
        const std::uintptr_t id = s.nextExternal++;
        s.externals.emplace(id, elements);
        adopted.push_back(id);
        return reinterpret_cast<void*>(id);
    };
    WireValue* tree = buildTree(message, adopt);
    const bool queued = post(port, tree);
    // The UI must have copied what it needs: the tree goes at once.
    freeTree(tree);
    if (!queued) {
        // Refused, so the external elements never reached the UI and stay the core's.
        std::lock_guard lock(s.mutex);
        for (auto id : adopted) {
            // The entry may be gone if the receiver released the array and still refused the post;
            // the lookup avoids a second free.
            if (auto it = s.externals.find(id); it != s.externals.end()) {
                std::free(it->second);
                s.externals.erase(it);
            }
        }
    }
    return queued;
}

namespace {

// Delivers one stream item; a refused one closes the stream for later posts.
bool deliverToStream(std::int64_t port, const std::string& text)
{
    if (deliver(port, reply(0, {CoreValue::text(text)}))) {
        return true;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Erased by port, so globalStreamPorts no longer finds the stream for the next text.
    std::erase_if(s.globalStreams, [port](const auto& stream) { return stream.first == port; });
    return false;
}

std::vector<std::int64_t> globalStreamPorts(const StreamPost& post)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::int64_t> ports;
    for (const auto& [port, argument] : s.globalStreams) {
        // Comparing the two results covers both directions. With streams "main" and "cm" and the
        // argument "main", To::Argument selects the port of "main"; any other target selects the
        // port of "cm".
        if ((argument == post.argument) == (post.to == StreamPost::To::Argument)) {
            ports.push_back(port);
        }
    }
    return ports;
}

// Only the port is known here, so the lists of all symbols are searched; a port that is not held
// changes nothing.
void forgetHeld(std::int64_t port)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& [symbol, ports] : s.heldPorts) {
        std::erase(ports, port);
    }
}

} // namespace

void deliverToGlobalStreams(const std::vector<StreamPost>& posts)
{
    for (const auto& post : posts) {
        // The ports are looked up again for each text, so a stream that refused one text is not
        // offered the next.
        for (auto port : globalStreamPorts(post)) {
            deliverToStream(port, post.text);
        }
    }
}

void postToGlobalStreams(std::vector<StreamPost> posts)
{
    if (!posts.empty()) {
        // The whole batch is one task, which keeps its texts in order even with several core
        // threads. The caller does not wait for it.
        coreThreads().run([posts = std::move(posts)] { deliverToGlobalStreams(posts); });
    }
}

// Notes the tree as handed out; whatever is still in the set at reset() is counted as unfreed and
// freed there. Returns its argument so that it can wrap the answer on the way out.
WireValue* registerAnswer(WireValue* answer)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.liveAnswers.insert(answer);
    return answer;
}

std::string sessionText(const std::string& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Sixteen bytes come out in groups of 8, 4, 4, 4 and 12 digits, the usual UUID form.
        // Shorter input ends early, so five bytes give eight digits, a hyphen and two more.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        // Where char is signed, a byte such as 0xF3 would be negative and the shift would index
        // before the table. As unsigned it gives 15 and 3, so "f3".
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

// The context is the number that deliver() gave out, never an address to follow. An unknown number
// is recorded as a fault and frees nothing.
void releaseExternal(std::int64_t, void* context)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    const auto id = reinterpret_cast<std::uintptr_t>(context);
    auto it = s.externals.find(id);
    if (it == s.externals.end()) {
        s.faults.push_back("an external typed array released twice or never handed over");
        return;
    }
    std::free(it->second);
    s.externals.erase(it);
    ++s.releasedArrays;
}

ResetReport reset()
{
    // The order matters: the demo peers stop first so that they give the threads no new work, then
    // the drain lets running tasks finish while the post function and the state they use are still
    // there. Faults from those last posts still reach the report.
    stopAllDemoPeers();
    coreThreads().drain();
    setCurrentProfile(nullptr);
    setHttpEngine(false);
    {
        // A drained thread holds nothing of the last run: the one thread is kept, as a core keeps
        // its pool for the process, so a reset does not cost the next call a thread start.
        std::lock_guard lock(threadsMutex());
        // The slot cannot be empty here, as the coreThreads() call above has created a pool if
        // there was none.
        if (threadsSlot()->size() != 1) {
            threadsSlot() = std::make_unique<CoreThreads>(1);
        }
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ResetReport report;
    // Each count is taken before its loop, and the containers are cleared only further down: the
    // loops free what the entries point to, so no entry may be used after them.
    report.unclaimedRecords = s.records.size();
    for (auto& [record, info] : s.records) {
        std::free(info.storage);
        std::free(record);
    }
    report.unfreedAnswers = s.liveAnswers.size();
    for (auto* answer : s.liveAnswers) {
        freeTree(answer);
    }
    report.unreleasedArrays = s.externals.size();
    for (auto& [id, elements] : s.externals) {
        std::free(elements);
    }
    report.faults = std::move(s.faults);
    s.post = nullptr;
    s.storePostCalls = 0;
    s.records.clear();
    s.liveAnswers.clear();
    s.freedAnswers = 0;
    s.externals.clear();
    s.releasedArrays = 0;
    s.queuedAnswers.clear();
    s.standingAnswers.clear();
    s.answerFunctions.clear();
    s.replyModes.clear();
    s.heldPorts.clear();
    s.streamPorts.clear();
    s.globalStreams.clear();
    s.calls.clear();
    s.recordCalls = true;
    s.profileErrors.clear();
    s.frames.clear();
    s.textures.clear();
    s.sessionStreams.clear();
    s.poisonOnRelease = true;
    s.misalignedInt32Storage = false;
    // The list was moved into the report, which leaves its content unspecified; clearing makes it
    // surely empty.
    s.faults.clear();
    return report;
}

void setAnswer(std::string_view symbol, Answer answer)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.standingAnswers.insert_or_assign(std::string(symbol), std::move(answer));
}

void queueAnswer(std::string_view symbol, Answer answer)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The first use creates the queue. Adding at the back while takeAnswer takes from the front
    // answers calls in the order of queueing.
    s.queuedAnswers[std::string(symbol)].push_back(std::move(answer));
}

void setAnswerFunction(std::string_view symbol, AnswerFunction function)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.answerFunctions.insert_or_assign(std::string(symbol), std::move(function));
}

void clearAnswer(std::string_view symbol)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // find() takes the string_view as it is, so erasing through the iterator needs no std::string
    // key.
    if (auto it = s.standingAnswers.find(symbol); it != s.standingAnswers.end()) {
        s.standingAnswers.erase(it);
    }
    if (auto it = s.answerFunctions.find(symbol); it != s.answerFunctions.end()) {
        s.answerFunctions.erase(it);
    }
}

std::vector<std::int64_t> heldPorts(std::string_view symbol)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.heldPorts.find(symbol);
    return it == s.heldPorts.end() ? std::vector<std::int64_t>{} : it->second;
}

void setCallRecording(bool on)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.recordCalls = on;
}

std::vector<std::string> formattedCalls()
{
    std::vector<std::string> out;
    // calls() returns a copy, so the formatting runs without the lock.
    for (const auto& call : calls()) {
        out.push_back(formatCall(call));
    }
    return out;
}

void setReplyMode(std::string_view symbol, ReplyMode mode)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.replyModes.insert_or_assign(std::string(symbol), mode);
}

void setCoreThreads(std::size_t count)
{
    // Drained before the mutex is taken, because coreThreads() locks the same mutex. A count of 0
    // becomes 1: without a thread no post would run, and a burst's future would never become
    // ready.
    coreThreads().drain();
    std::lock_guard lock(threadsMutex());
    threadsSlot() = std::make_unique<CoreThreads>(count == 0 ? 1 : count);
}

void drain()
{
    coreThreads().drain();
}

bool postValue(std::int64_t port, CoreValue value)
{
    // The port leaves the held list before the post goes out, so a test woken by the reply no
    // longer finds it there.
    forgetHeld(port);
    return postFromCore(port, reply(0, {std::move(value)}));
}

bool postError(std::int64_t port, std::string code, std::string message, CoreValue details)
{
    forgetHeld(port);
    return postFromCore(
        port, reply(1, {CoreValue::text(std::move(code)), CoreValue::text(std::move(message)), std::move(details)}));
}

bool postMessage(std::int64_t port, CoreValue message)
{
    forgetHeld(port);
    // Sent as given, without the leading status that postValue and postError add.
    return postFromCore(port, std::move(message));
}

bool postEvent(std::int64_t port, std::string json)
{
    // Two numbers lead the message: the text "e" arrives as [0, [0, "e"]]. The outer 0 is the
    // reply status, the inner one the kind of item, where 1 is Rgba and 2 is Texture.
    return postValue(port, CoreValue::list({CoreValue::int32(0), CoreValue::text(std::move(json))}));
}

bool postRgba(std::int64_t port, std::int32_t display)
{
    return postValue(port, CoreValue::list({CoreValue::int32(1), CoreValue::int32(display)}));
}

bool postTexture(std::int64_t port, std::int32_t display, bool gpu)
{
    return postValue(port, CoreValue::list({CoreValue::int32(2), CoreValue::int32(display), CoreValue::boolean(gpu)}));
}

bool postTextureFrame(std::string_view sessionId, std::int32_t display, std::int32_t width, std::int32_t height,
                      std::span<const std::uint8_t> bytes, bool gpu)
{
    // A 2 × 2 frame needs exactly 16 bytes. The product is computed as size_t because 32768 ×
    // 16384 × 4 is 2^31, one more than a 32-bit int holds; the sign checks come first so that the
    // conversions are sound.
    if (display < 0 || width <= 0 || height <= 0 || bytes.size() != std::size_t(width) * std::size_t(height) * 4) {
        return false;
    }
    std::uintptr_t address = 0;
    std::int64_t port = 0;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        // Both the sink and the session's stream must be known before anything is written, so no
        // frame is presented that could not be announced. Address and port are copied out for use
        // after the lock.
        auto sinks = s.textures.find({std::string(sessionId), std::size_t(display)});
        auto stream = s.sessionStreams.find(sessionId);
        if (sinks == s.textures.end() || stream == s.sessionStreams.end()) {
            return false;
        }
        address = gpu ? sinks->second.gpu : sinks->second.pixelbuffer;
        port = stream->second;
    }
    if (address == 0) {
        return false;
    }
    // Written outside the lock, as a core's decoder thread writes: the sink takes any thread.
    auto* sink = reinterpret_cast<VarnoTextureSink*>(address);
    std::int32_t stride = 0;
    std::uint8_t* buffer = sink->acquire(sink->ctx, width, height, &stride);
    // The sink chooses the stride. A wider one only pads the rows, but with a narrower one each
    // row would run into the next.
    if (buffer == nullptr || stride < width * 4) {
        return false;
    }
    const std::size_t row = std::size_t(width) * 4;
    if (std::size_t(stride) == row) {
        // One copy of the whole frame: row by row, a large frame goes through the cache instead of
        // past it, at about half the speed.
        std::memcpy(buffer, bytes.data(), bytes.size());
    } else {
        // Only the pixels are copied and the padding is left alone: with width 3 and stride 16,
        // row 2 goes from source offset 24 to buffer offset 32, 12 bytes long.
        for (std::int32_t y = 0; y < height; ++y) {
            std::memcpy(buffer + std::size_t(y) * std::size_t(stride), bytes.data() + std::size_t(y) * row, row);
        }
    }
    // Presented before the item is posted, so a receiver that reacts to the item finds this frame
    // in the sink.
    sink->present(sink->ctx);
    return postTexture(port, display, gpu);
}

bool postText(std::int64_t port, std::string text)
{
    return postValue(port, CoreValue::text(std::move(text)));
}

int postText(std::string_view streamArgument, std::string text)
{
    // The ports are fixed here, before the task starts. The task may use the locals by reference
    // because this function waits for its count.
    const auto ports = globalStreamPorts(StreamPost{StreamPost::To::Argument, std::string(streamArgument), {}});
    std::promise<int> reached;
    auto future = reached.get_future();
    coreThreads().run([&reached, &ports, &text] {
        int n = 0;
        for (auto port : ports) {
            n += deliverToStream(port, text) ? 1 : 0;
        }
        reached.set_value(n);
    });
    return future.get();
}

std::vector<std::string> globalStreamArguments()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::string> out;
    for (const auto& stream : s.globalStreams) {
        out.push_back(stream.second);
    }
    return out;
}

bool endStream(std::int64_t port)
{
    // Sends only [2]. The entry of a global stream is not removed here; it goes when a later text
    // is refused.
    return postFromCore(port, reply(2));
}

namespace {

// `count` posts of one item, every core thread posting its own consecutive share at the same
// time as the others; `vary` changes the item in place for the i-th post. Answers at once; the
// future gives how many posts were accepted once every share is posted.
std::future<std::size_t> startBurst(std::int64_t port, CoreValue item, std::size_t count,
                                    void (*vary)(WireValue* tree, std::size_t i, std::int32_t first),
                                    std::int32_t first)
{
    // Shared by the tasks through a shared_ptr, as startBurst may have returned long before the
    // last share is posted.
    struct Burst
    {
        CoreValue item;
        std::atomic<std::size_t> accepted{0};
        std::atomic<std::size_t> sharesLeft{0};
        std::promise<std::size_t> done;
    };
    auto& threads = coreThreads();
    const std::size_t shares = threads.size();
    auto burst = std::make_shared<Burst>();
    burst->item = std::move(item);
    // Set before the first task is started, so a quick share cannot bring the counter to zero
    // while others are still to come.
    burst->sharesLeft = shares;
    auto result = burst->done.get_future();
    for (std::size_t t = 0; t < shares; ++t) {
        // Each share begins where the one before ends, so rounding loses nothing: 10 posts over 4
        // threads give 0–2, 2–5, 5–7 and 7–10, the end excluded. With fewer posts than threads
        // some shares are empty but still count down.
        const std::size_t begin = count * t / shares;
        const std::size_t end = count * (t + 1) / shares;
        threads.run([burst, port, begin, end, vary, first] {
            auto& s = state();
            WirePostFn post = nullptr;
            {
                std::lock_guard lock(s.mutex);
                post = s.post;
            }
            // One tree per thread, changed in place: the UI copies each post before it returns,
            // as a C core building the item on its stack would rely on.
            WireValue* tree = buildTree(burst->item, [](void*, std::int64_t) -> void* { return nullptr; });
            std::size_t n = 0;
            // Without a post function the loop is skipped, yet the share still counts down below,
            // so the future becomes ready with 0.
            for (std::size_t i = begin; i < end && post != nullptr; ++i) {
                if (vary) {
                    vary(tree, i, first);
                }
                n += post(port, tree) ? 1 : 0;
            }
            freeTree(tree);
            // Added before the countdown, so the share that reaches zero reads the complete sum.
            burst->accepted += n;
            if (--burst->sharesLeft == 0) {
                burst->done.set_value(burst->accepted);
            }
        });
    }
    return result;
}

} // namespace

std::size_t postRgbaBurst(std::int64_t port, std::int32_t first, std::size_t count)
{
    return startBurst(
               port, reply(0, {CoreValue::list({CoreValue::int32(1), CoreValue::int32(0)})}), count,
               [](WireValue* tree, std::size_t i, std::int32_t from) {
                   // The tree is [0, [1, display]], so this overwrites the display in the inner
                   // list: from 5, post 2 carries display 7. The start comes in as a parameter
                   // because a lambda with captures would not convert to the function pointer.
                   tree->value.list.items[1]->value.list.items[1]->value.int32 = from + static_cast<std::int32_t>(i);
               },
               first)
        .get();
}

std::size_t postTextBurst(std::int64_t port, std::string text, std::size_t count)
{
    // Without a vary function every post carries the same tree; get() waits until the last share
    // is posted.
    return startBurst(port, reply(0, {CoreValue::text(std::move(text))}), count, nullptr, 0).get();
}

std::future<std::size_t> startEventBurst(std::int64_t port, std::string json, std::size_t count)
{
    CoreValue event = CoreValue::list({CoreValue::int32(0), CoreValue::text(std::move(json))});
    return startBurst(port, reply(0, {std::move(event)}), count, nullptr, 0);
}

std::size_t postEventBurst(std::int64_t port, std::string json, std::size_t count)
{
    return startEventBurst(port, std::move(json), count).get();
}

std::vector<std::int64_t> streamPorts(std::string_view symbol)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.streamPorts.find(symbol);
    return it == s.streamPorts.end() ? std::vector<std::int64_t>{} : it->second;
}

void setFrame(std::string_view sessionId, std::size_t display, std::vector<std::uint8_t> bytes)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // An existing entry keeps its counts, since only the bytes and the ready flag are replaced.
    auto& frame = s.frames[{std::string(sessionId), display}];
    frame.bytes = std::move(bytes);
    frame.ready = true;
}

void rearmFrame(std::string_view sessionId, std::size_t display)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // For a frame that was not set before, this creates an entry without bytes and marks it ready.
    s.frames[{std::string(sessionId), display}].ready = true;
}

const std::uint8_t* frameAddress(std::string_view sessionId, std::size_t display)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.frames.find({std::string(sessionId), display});
    // The pointer outlives the lock but not the storage: setFrame for the same display or reset()
    // ends its use.
    return it == s.frames.end() ? nullptr : it->second.bytes.data();
}

FrameCounts frameCounts(std::string_view sessionId, std::size_t display)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.frames.find({std::string(sessionId), display});
    return it == s.frames.end() ? FrameCounts{} : it->second.counts;
}

void setPoisonOnRelease(bool on)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.poisonOnRelease = on;
}

void setMisalignedInt32Storage(bool on)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.misalignedInt32Storage = on;
}

std::vector<RecordedCall> calls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // A copy, so the caller can walk it while other threads go on recording.
    return s.calls;
}

void clearCalls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.calls.clear();
}

std::size_t storePostCalls()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.storePostCalls;
}

WirePostFn storedPostFunction()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.post;
}

std::size_t freedAnswers()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.freedAnswers;
}

std::size_t liveAnswers()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.liveAnswers.size();
}

// Counts releases that came through releaseExternal; arrays that deliver() frees after a refused
// post are not among them.
std::size_t releasedArrays()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.releasedArrays;
}

std::vector<std::string> faults()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Leaves the list in place; only reset() takes the faults away.
    return s.faults;
}

} // namespace standin_core

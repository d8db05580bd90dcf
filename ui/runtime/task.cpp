#include "task.h"

#include "spawn_then.h"

#include <ui_log.h>

#include <sanitizer/asan_interface.h>

#include <array>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace ui {

TaskSet::~TaskSet()
{
    close();
}

void TaskSet::close()
{
    m_closing = true;
    // Newest first: a later root may wait on state an earlier one owns.
    while (!m_roots.empty()) {
        m_roots.pop_back();
    }
}

namespace {

// Sizes rounded up to a grain, so a frame of the same coroutine always finds its block again.
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t roundedFrame(std::size_t size)
{
    return (size + kFrameGrain - 1) / kFrameGrain * kFrameGrain;
}

// Enough for a global event's frames and those they await, not so many that a burst stays held.
struct FrameCache
{
    struct Slot
    {
        void* block = nullptr;
        std::size_t size = 0;
    };
    std::array<Slot, 8> slots{};
    // Where a frame freed into a full cache goes, in turn: blocks of sizes no longer in use give
    // way to the frames in use now instead of holding the cache.
    std::size_t nextReplaced = 0;
    ~FrameCache();
};

// Set once the thread's cache is gone: a frame freed later in the thread's exit goes straight back.
thread_local bool tFrameCacheGone = false;
thread_local FrameCache tFrameCache;

FrameCache::~FrameCache()
{
    tFrameCacheGone = true;
    for (auto& slot : slots) {
        if (slot.block) {
            ASAN_UNPOISON_MEMORY_REGION(slot.block, slot.size);
            ::operator delete(slot.block);
        }
    }
}

} // namespace

namespace detail {

// Declared in spawn_then.h, which reports the failures of the tasks it runs itself.
void reportFailure(const PromiseBase& promise)
{
    if (!promise.error) {
        return;
    }
    try {
        std::rethrow_exception(promise.error);
    } catch (const std::exception& e) {
        log::error("ui::task", std::string(promise.what) + " failed: " + e.what());
    } catch (...) {
        log::error("ui::task", std::string(promise.what) + " failed with a non-standard exception");
    }
}

void* allocateFrame(std::size_t size)
{
    const std::size_t rounded = roundedFrame(size);
    if (!tFrameCacheGone) {
        for (auto& slot : tFrameCache.slots) {
            if (slot.block && slot.size == rounded) {
                // Poisoned while cached, so the address sanitizer still sees a use of a freed frame.
                ASAN_UNPOISON_MEMORY_REGION(slot.block, rounded);
                return std::exchange(slot.block, nullptr);
            }
        }
    }
    return ::operator new(rounded);
}

void freeFrame(void* frame, std::size_t size) noexcept
{
    const std::size_t rounded = roundedFrame(size);
    if (tFrameCacheGone) {
        ::operator delete(frame);
        return;
    }
    auto& slots = tFrameCache.slots;
    FrameCache::Slot* slot = nullptr;
    for (auto& candidate : slots) {
        if (!candidate.block) {
            slot = &candidate;
            break;
        }
    }
    if (!slot) {
        slot = &slots[tFrameCache.nextReplaced++ % slots.size()];
        ASAN_UNPOISON_MEMORY_REGION(slot->block, slot->size);
        ::operator delete(slot->block);
    }
    *slot = {frame, rounded};
    ASAN_POISON_MEMORY_REGION(frame, rounded);
}

} // namespace detail

void TaskSet::spawn(Task<void> task, const char* what)
{
    if (m_closing || !task.valid()) {
        return;
    }
    auto& promise = task.handle().promise();
    promise.what = what;
    // Run first: a root that ends before its first wait (most event handlers) needs no place in
    // the set, and one that is running is never in it, where close() could destroy it.
    task.handle().resume();
    if (task.handle().done()) {
        detail::reportFailure(promise);
        return;
    }
    if (m_closing) {
        return;
    }
    m_roots.push_back(std::move(task));
    auto it = std::prev(m_roots.end());
    // Its waits resume it on this set's thread, so it cannot end before this is set.
    promise.onDone = [this, it] {
        detail::reportFailure(it->handle().promise());
        if (!m_closing) {
            // Destroying the frame inside its own final suspension is allowed: nothing of it runs again.
            m_roots.erase(it);
        }
    };
}

} // namespace ui

/*
 * Starts detached POSIX threads. The name and body travel to the new thread in a heap-allocated
 * Start, whose ownership passes to run_thread only if creation succeeds.
 */
#include "runtime/thread_factory.h"

#include "system_error.h"

#include <pthread.h>

namespace qel_common::runtime {
namespace {

constexpr std::size_t kThreadNameBytes = 15;

struct Start
{
    std::string name;
    std::function<void()> body;
};

void* run_thread(void* argument)
{
    // Takes ownership first, so the Start is freed when the body returns.
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    if (!start->name.empty()) {
        pthread_setname_np(pthread_self(), start->name.substr(0, kThreadNameBytes).c_str());
    }
    start->body();
    return nullptr;
}

class PosixThreadFactory final : public ThreadFactory
{
public:
    Result<void> spawn_detached(const std::string& name, std::size_t stack_bytes, std::function<void()> body) override
    {
        pthread_attr_t attributes;
        if (const int rc = pthread_attr_init(&attributes); rc != 0) {
            return errno_error(rc);
        }
        auto start = std::make_unique<Start>(Start{name, std::move(body)});
        int rc = stack_bytes == 0 ? 0 : pthread_attr_setstacksize(&attributes, stack_bytes);
        // Each step runs only if the earlier ones succeeded, so rc keeps the first failure. The
        // pthread calls return the error number rather than setting errno.
        if (rc == 0) {
            rc = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        }
        pthread_t thread;
        if (rc == 0) {
            // Passes a borrowed pointer: if creation fails, the unique_ptr still frees the Start.
            // Once it succeeds, the thread may already have freed it, so it must not be read here.
            rc = pthread_create(&thread, &attributes, run_thread, start.get());
        }
        pthread_attr_destroy(&attributes);
        if (rc != 0) {
            return errno_error(rc);
        }
        start.release(); // the thread owns it now
        return {};
    }
};

} // namespace

ThreadFactory& system_thread_factory()
{
    static PosixThreadFactory instance;
    return instance;
}

} // namespace qel_common::runtime

/*
 * Installs the process's file logger once and keeps it until exit. Records leave the log facade
 * through a front sink: the rotating file itself, or in background mode a forwarding sink that
 * queues them for a writer thread which owns the file writes. Flushes take the same route, and
 * numbering them lets a caller wait until its own has been handled. A guard holds the once flag
 * and a reference to the logger, and the returned handle shares that logger to flush it.
 */
#include "setup_logging.h"

#include "clock.h"
#include "config/settings_paths.h"
#include "log.h"
#include "log_filter.h"
#include "platform_services.h"
#include "process_state.h"
#include "rotating_file_sink.h"

#include <spdlog/async_logger.h>
#include <spdlog/details/periodic_worker.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>
#include <optional>
#include <unistd.h>

namespace qel_common {
namespace {

// The background writer: 50 queued records, one thread, a flush every second.
constexpr std::size_t kQueuedRecords = 50;
constexpr auto kFlushInterval = std::chrono::seconds{1};

class AsyncWriter;

// Hands the facade's records to the background writer with their own time and source.
class ForwardingSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex>
{
public:
    explicit ForwardingSink(AsyncWriter& writer)
        : writer_(writer)
    {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    // A plain reference, so the sink must be taken out of the facade before the writer is
    // destroyed; InstalledLogger does this in its destructor.
    AsyncWriter& writer_;
};

class AsyncWriter
{
public:
    explicit AsyncWriter(std::shared_ptr<RotatingFileSink> file)
        : file_(std::move(file))
        , pool_(std::make_shared<spdlog::details::thread_pool>(kQueuedRecords, 1))
        , logger_(std::make_shared<spdlog::async_logger>("service", file_, pool_, spdlog::async_overflow_policy::block))
        , front_(std::make_shared<ForwardingSink>(*this))
    {
        // The facade has already filtered by level; spdlog's default of info would drop debug and
        // trace records here.
        logger_->set_level(spdlog::level::trace);
        // Started last, because its thread uses the logger and the flush count.
        flusher_.emplace([this] { request_flush(); }, kFlushInterval);
    }
    ~AsyncWriter()
    {
        // Stops and joins the timer thread first, as its callback would otherwise use the logger
        // being released below.
        flusher_.reset();
        // The pool's thread writes what is still queued before it ends.
        logger_.reset();
        pool_.reset();
    }

    const std::shared_ptr<ForwardingSink>& front() const { return front_; }

    // When the 50-record queue is full, the block policy makes the logging thread wait here
    // instead of losing a record.
    void forward(const spdlog::details::log_msg& msg) { logger_->log(msg.time, msg.source, msg.level, msg.payload); }

    // The writer handles flushes in the order they were posted, so the n-th flush done is this
    // call's once the file sink has counted n.
    std::uint64_t request_flush()
    {
        // Posting and numbering form one step. Without the lock two threads could post in one
        // order and be numbered in the other, and one could stop waiting before its own flush was
        // done.
        std::lock_guard lock(post_mutex_);
        logger_->flush();
        return ++posted_;
    }

    // After three earlier flushes this one is number 4, so the wait ends when the file has counted
    // 4, with the records queued before it already handled. The numbers agree as long as the file
    // is flushed through this writer alone.
    void flush_and_wait() { file_->wait_for_flushes(request_flush()); }

private:
    std::shared_ptr<RotatingFileSink> file_;
    std::shared_ptr<spdlog::details::thread_pool> pool_;
    std::shared_ptr<spdlog::async_logger> logger_;
    std::shared_ptr<ForwardingSink> front_;
    std::mutex post_mutex_;
    std::uint64_t posted_ = 0;
    std::optional<spdlog::details::periodic_worker> flusher_;
};

void ForwardingSink::sink_it_(const spdlog::details::log_msg& msg)
{
    writer_.forward(msg);
}

void ForwardingSink::flush_()
{
    // Posts the flush without waiting, so a flush through the facade can return before the queued
    // records are written.
    writer_.request_flush();
}

// "service" for /Applications/Varno.app/Contents/MacOS/service.
std::string executable_stem()
{
    char path[4096];
    // readlink adds no terminator; the byte held back in the size leaves room for the one set
    // below.
    const auto n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "service";
    }
    path[n] = '\0';
    return std::filesystem::path(path).stem().string();
}

std::filesystem::path log_folder(std::string_view name)
{
    std::string folder = config::log_dir().string();
    // An empty log folder wins even over an absolute name, and setup_logging takes the empty
    // result as failure. Otherwise "/tmp/a" is used as it is, and "agent" under "/var/log" becomes
    // "/var/log/agent".
    if (folder.empty() || name.empty()) {
        return folder;
    }
    if (name.front() == '/') {
        return std::string(name);
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + std::string(name);
}

struct Guard
{
    std::mutex mutex;
    bool done = false;
    std::shared_ptr<InstalledLogger> installed;
};

// Never destroyed: the logger stays installed until the process ends, and tearing it down in
// static destruction would touch the log facade after it is gone.
Guard& guard()
{
    static Guard* instance = new Guard;
    return *instance;
}

} // namespace

class InstalledLogger
{
public:
    InstalledLogger(std::shared_ptr<RotatingFileSink> file, bool async)
        : file_(std::move(file))
    {
        if (async) {
            // The writer must exist before front() is called, since front() picks the sink by
            // whether async_ is set.
            async_.emplace(file_);
        }
        log::add_sink(front());
    }
    ~InstalledLogger() { log::remove_sink(front()); }

    void flush()
    {
        if (async_) {
            async_->flush_and_wait();
        } else {
            file_->flush();
        }
    }

private:
    // Gives the same sink to add_sink and remove_sink; the removal finds it by pointer.
    std::shared_ptr<spdlog::sinks::sink> front() const
    {
        if (async_) {
            return async_->front();
        }
        return file_;
    }

    std::shared_ptr<RotatingFileSink> file_;
    std::optional<AsyncWriter> async_;
};

namespace {

const bool kResetRegistered = process_state::register_reset([] {
    std::shared_ptr<InstalledLogger> installed;
    {
        std::lock_guard lock(guard().mutex);
        guard().done = false;
        // Moved out under the lock but released after it, so a teardown that waits for the writer
        // thread does not hold the mutex. A LogHandle still alive keeps the logger installed.
        installed = std::move(guard().installed);
    }
    installed.reset();
});

} // namespace

LogHandle::LogHandle(std::shared_ptr<InstalledLogger> logger)
    : logger_(std::move(logger))
{}

LogHandle::~LogHandle()
{
    flush();
}

void LogHandle::flush()
{
    if (logger_) {
        logger_->flush();
    }
}

std::unique_ptr<LogHandle> setup_logging(bool async, std::string_view name)
{
    auto& once = guard();
    std::lock_guard lock(once.mutex);
    if (once.done) {
        return nullptr;
    }
    // Set before anything can fail, so a failed set-up is not tried again until the process state
    // is reset.
    once.done = true;

    const auto folder = log_folder(name);
    if (folder.empty()) {
        return nullptr;
    }
    const auto spec = platform_services()->environment(kLogSpecVariable);
    const LogFilter filter = log_filter_from(spec ? std::optional<std::string_view>(*spec) : std::nullopt);
    auto file = RotatingFileSink::open(folder, executable_stem(), clock());
    if (!file) {
        return nullptr;
    }
    // Applied after the file has opened, so a failed set-up leaves the facade's levels as they
    // were.
    apply_log_filter(filter);
    once.installed = std::make_shared<InstalledLogger>(std::move(*file), async);
    return std::make_unique<LogHandle>(once.installed);
}

} // namespace qel_common

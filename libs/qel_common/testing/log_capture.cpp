/*
 * Feeds the program's log lines into an in-memory list for as long as a LogCapture object lives,
 * so that a test can assert on them. The constructor registers a sink with the logger and the
 * destructor removes it. The sink appends under the mutex its spdlog base class supplies; a query
 * copies the whole list under that mutex and searches the copy with no lock held. Threads may
 * therefore go on logging during a query, which sees the lines stored up to its copy.
 */
#include "log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace qel_common::testing {

namespace {

// Critical folds into Error, so a count at Error covers both; a level outside the listed ones
// becomes Off.
log::Level from_spdlog(spdlog::level::level_enum level)
{
    switch (level) {
    case spdlog::level::trace:
        return log::Level::Trace;
    case spdlog::level::debug:
        return log::Level::Debug;
    case spdlog::level::info:
        return log::Level::Info;
    case spdlog::level::warn:
        return log::Level::Warn;
    case spdlog::level::err:
    case spdlog::level::critical:
        return log::Level::Error;
    default:
        return log::Level::Off;
    }
}

} // namespace

// The base class already holds mutex_ when it calls sink_it_, which must not lock it again because
// std::mutex is not recursive. snapshot and clear are called from outside and take it themselves.
class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<LogRecord> snapshot()
    {
        std::lock_guard lock(mutex_);
        return records_;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        LogRecord record;
        record.level = from_spdlog(msg.level);
        // The logger name and payload are views that end with this call, so their characters are
        // copied.
        record.target.assign(msg.logger_name.data(), msg.logger_name.size());
        // A line logged without a source location has a null filename and leaves file empty.
        // Otherwise only the last path component is kept: "src/net/a.cpp" gives "a.cpp".
        if (msg.source.filename != nullptr) {
            record.file = std::filesystem::path(msg.source.filename).filename().string();
        }
        record.line = msg.source.line;
        record.text.assign(msg.payload.data(), msg.payload.size());
        records_.push_back(std::move(record));
    }
    void flush_() override {}

private:
    std::vector<LogRecord> records_;
};

LogCapture::LogCapture()
    : sink_(std::make_shared<Sink>())
{
    log::add_sink(sink_);
}

LogCapture::~LogCapture()
{
    log::remove_sink(sink_);
}

std::vector<LogRecord> LogCapture::records() const
{
    return sink_->snapshot();
}

std::vector<std::string> LogCapture::texts() const
{
    std::vector<std::string> out;
    for (auto& record : sink_->snapshot()) {
        // The loop owns this snapshot, so moving its strings out leaves the sink's records intact.
        out.push_back(std::move(record.text));
    }
    return out;
}

std::vector<std::string> LogCapture::texts_at_least(log::Level level) const
{
    std::vector<std::string> out;
    for (auto& record : sink_->snapshot()) {
        if (record.level >= level) {
            out.push_back(std::move(record.text));
        }
    }
    return out;
}

std::size_t LogCapture::count(std::string_view text) const
{
    const auto all = sink_->snapshot();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const LogRecord& r) { return r.text == text; }));
}

std::size_t LogCapture::count(log::Level level, std::string_view text) const
{
    const auto all = sink_->snapshot();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const LogRecord& r) { return r.level == level && r.text == text; }));
}

bool LogCapture::mentions(std::string_view needle) const
{
    const auto all = sink_->snapshot();
    return std::any_of(all.begin(), all.end(),
                       [&](const LogRecord& r) { return r.text.find(needle) != std::string::npos; });
}

void LogCapture::clear()
{
    sink_->clear();
}

} // namespace qel_common::testing

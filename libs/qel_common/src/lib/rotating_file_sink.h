#pragma once

// The log file writer: one direct write(2) per record into <folder>/<base>_rCURRENT.log, which
// is renamed to <base>_r<local time>.log when the local day changes or a record would take it
// past the size limit. Only the newest rotated files are kept. Time comes from the injected
// Clock, local time included, so tests cross midnight without waiting.

#include "clock.h"
#include "result.h"

#include <spdlog/sinks/base_sink.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace qel_common {

struct RotationLimits
{
    std::uint64_t max_file_bytes = 16'777'216;
    std::size_t kept_files = 90;
};

class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // Creates the folder when missing and opens the current file; a current file left from an
    // earlier local day is rotated first, stamped with its modification time.
    static Result<std::shared_ptr<RotatingFileSink>> open(std::filesystem::path folder, std::string base,
                                                          std::shared_ptr<Clock> clock, RotationLimits limits = {});
    ~RotatingFileSink() override;

    std::filesystem::path current_path() const;

    // Flushes handled so far; wait_for_flushes blocks until that count reaches `count`.
    std::uint64_t flushes();
    void wait_for_flushes(std::uint64_t count);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    struct Day
    {
        int year = 0;
        int day_of_year = 0;
        bool operator==(const Day&) const = default;
    };

    RotatingFileSink(std::filesystem::path folder, std::string base, std::shared_ptr<Clock> clock,
                     RotationLimits limits);

    Result<void> open_current();
    void rotate(std::chrono::system_clock::time_point stamp);
    void remove_old_rotated_files();
    Day day_of(std::chrono::system_clock::time_point when);

    const std::filesystem::path folder_;
    const std::string base_;
    const std::shared_ptr<Clock> clock_;
    const RotationLimits limits_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    Day day_;
    std::uint64_t flushes_ = 0;
    std::condition_variable flushed_;
};

} // namespace qel_common

/*
 * Appends formatted log records to a current file, moves that file aside when the local day
 * changes or the size limit would be passed, and deletes the oldest rotated files. Opening settles
 * a file left from an earlier day; after that each record goes through the day and size checks
 * before it is written. The descriptor, size, day and flush count are shared state under the base
 * sink's mutex, which spdlog holds while it calls the write and flush hooks. A descriptor of -1
 * means no file is open, and the next record tries again.
 */
#include "rotating_file_sink.h"

#include "log_line_format.h"
#include "system_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace qel_common {
namespace {

constexpr std::string_view kCurrentSuffix = "_rCURRENT.log";
constexpr std::size_t kStampLength = 19; // "%Y-%m-%d_%H-%M-%S"

// Stamp and counter form the sort key for age; the path is filled in by the directory scan.
struct RotatedFile
{
    std::string stamp;
    unsigned long counter = 0;
    std::filesystem::path path;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// "<base>_r2026-01-31_23-59-59.log" or "<base>_r2026-01-31_23-59-59_2.log".
std::optional<RotatedFile> parse_rotated_name(std::string_view name, std::string_view base)
{
    const std::string prefix = std::string(base) + "_r";
    // The length test makes the fixed offsets below valid. It also rejects the current file:
    // "CURRENT.log" is 11 characters after the prefix, while a stamp with ".log" needs 23, so the
    // clean-up cannot pick the live file.
    if (name.substr(0, prefix.size()) != prefix || name.size() < prefix.size() + kStampLength + 4 ||
        name.substr(name.size() - 4) != ".log") {
        return std::nullopt;
    }
    const auto stamp = name.substr(prefix.size(), kStampLength);
    constexpr std::string_view shape = "0000-00-00_00-00-00";
    for (std::size_t i = 0; i < kStampLength; ++i) {
        // A '0' in the shape stands for any digit; other characters must match exactly.
        if (shape[i] == '0' ? !is_digit(stamp[i]) : stamp[i] != shape[i]) {
            return std::nullopt;
        }
    }
    auto rest = name.substr(prefix.size() + kStampLength);
    rest.remove_suffix(4);
    RotatedFile file{std::string(stamp), 0, {}};
    if (!rest.empty()) {
        // Allows '_' and one to nine digits. The largest counter, 999999999, fits a 32-bit
        // unsigned long, so std::stoul cannot throw on it.
        if (rest.size() < 2 || rest.size() > 10 || rest[0] != '_' ||
            !std::all_of(rest.begin() + 1, rest.end(), is_digit)) {
            return std::nullopt;
        }
        file.counter = std::stoul(std::string(rest.substr(1)));
    }
    return file;
}

std::string format_stamp(const std::tm& local)
{
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

} // namespace

Result<std::shared_ptr<RotatingFileSink>> RotatingFileSink::open(std::filesystem::path folder, std::string base,
                                                                 std::shared_ptr<Clock> clock, RotationLimits limits)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return error_from_code(error);
    }
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<RotatingFileSink> sink(
        new RotatingFileSink(std::move(folder), std::move(base), std::move(clock), limits));
    struct stat info
    {};
    if (::stat(sink->current_path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
        const auto today = sink->day_of(sink->clock_->system_now());
        const auto file_day = sink->day_of(modified);
        // Year comes first, so 31 December 2025 (125, 364) is older than 1 January 2026 (126, 0).
        // A file dated today or in the future is kept and appended to.
        if (std::tie(file_day.year, file_day.day_of_year) < std::tie(today.year, today.day_of_year)) {
            sink->rotate(modified);
        }
    }
    // rotate() normally leaves the new file open. If it could not, this second try gives the
    // caller the error that rotate() drops.
    if (sink->fd_ < 0) {
        if (auto opened = sink->open_current(); !opened) {
            return std::move(opened).error();
        }
    }
    return sink;
}

RotatingFileSink::RotatingFileSink(std::filesystem::path folder, std::string base, std::shared_ptr<Clock> clock,
                                   RotationLimits limits)
    : folder_(std::move(folder))
    , base_(std::move(base))
    , clock_(std::move(clock))
    , limits_(limits)
{
    formatter_ = make_log_line_formatter();
}

RotatingFileSink::~RotatingFileSink()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::filesystem::path RotatingFileSink::current_path() const
{
    return folder_ / (base_ + std::string(kCurrentSuffix));
}

std::uint64_t RotatingFileSink::flushes()
{
    std::lock_guard lock(mutex_);
    return flushes_;
}

void RotatingFileSink::wait_for_flushes(std::uint64_t count)
{
    std::unique_lock lock(mutex_);
    // The predicate is checked under the mutex before sleeping, so a count already reached returns
    // at once. A count that no flush ever reaches blocks for good.
    flushed_.wait(lock, [&] { return flushes_ >= count; });
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg)
{
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    const auto now = clock_->system_now();
    // An earlier open or rotation may have failed. The open is tried again for each record, and
    // the record is dropped if it fails.
    if (fd_ < 0) {
        if (!open_current()) {
            return;
        }
    }
    // The day check comes first, so one record causes at most one rotation. With the default limit
    // and 16,777,200 bytes in the file, a 16-byte line still fits and a 17-byte line rotates. An
    // empty file is not rotated for size, so a record larger than the limit is written on its own.
    if (day_of(now) != day_) {
        rotate(now);
    } else if (size_ > 0 && size_ + line.size() > limits_.max_file_bytes) {
        rotate(now);
    }
    if (fd_ < 0) {
        return;
    }
    // One write per record; a short write (a full disk) is retried for the rest.
    std::size_t written = 0;
    while (written < line.size()) {
        const auto n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The rest of this record is given up, and size_ grows by the bytes that did reach the
            // file.
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    size_ += written;
}

void RotatingFileSink::flush_()
{
    // Records are written unbuffered; a flush only marks how far the writer has come.
    ++flushes_;
    flushed_.notify_all();
}

Result<void> RotatingFileSink::open_current()
{
    const int fd = ::open(current_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return last_errno_error();
    }
    struct stat info
    {};
    if (::fstat(fd, &info) != 0) {
        // Saved first because close() may overwrite errno.
        const int code = errno;
        ::close(fd);
        return errno_error(code);
    }
    fd_ = fd;
    // Bytes already in the file count towards the limit, since O_APPEND continues after them.
    size_ = static_cast<std::uint64_t>(info.st_size);
    day_ = day_of(clock_->system_now());
    return {};
}

void RotatingFileSink::rotate(std::chrono::system_clock::time_point stamp)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    const std::string stamp_text = format_stamp(clock_->local_time(stamp));
    const auto current = current_path();
    for (unsigned long counter = 0;; ++counter) {
        std::string name = base_ + "_r" + stamp_text;
        if (counter > 0) {
            name += "_" + std::to_string(counter);
        }
        name += ".log";
        const auto target = folder_ / name;
        // RENAME_NOREPLACE refuses to overwrite an earlier rotated file. A second rotation within
        // the same second gets EEXIST and moves on to "_1". Other errors end the loop; the current
        // file then keeps its name and is reopened for appending.
        if (::renameat2(AT_FDCWD, current.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ||
            errno != EEXIST) {
            break;
        }
    }
    (void)open_current();
    remove_old_rotated_files();
}

void RotatingFileSink::remove_old_rotated_files()
{
    std::vector<RotatedFile> rotated;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        if (auto file = parse_rotated_name(it->path().filename().string(), base_)) {
            file->path = it->path();
            rotated.push_back(std::move(*file));
        }
    }
    if (rotated.size() <= limits_.kept_files) {
        return;
    }
    std::sort(rotated.begin(), rotated.end(), [](const RotatedFile& a, const RotatedFile& b) {
        // Newest first. Fixed-width stamps sort as text in time order, while counters compare as
        // numbers, so _10 counts as newer than _9.
        return std::tie(a.stamp, a.counter) > std::tie(b.stamp, b.counter);
    });
    // With 90 kept and 92 found, indexes 90 and 91, the two oldest, are removed. The current file
    // is not part of the count.
    for (std::size_t i = limits_.kept_files; i < rotated.size(); ++i) {
        std::filesystem::remove(rotated[i].path, error);
    }
}

RotatingFileSink::Day RotatingFileSink::day_of(std::chrono::system_clock::time_point when)
{
    const std::tm local = clock_->local_time(when);
    return Day{local.tm_year, local.tm_yday};
}

} // namespace qel_common

#pragma once

// The one-time set-up of the process's logger: a rotating file in the log folder's `name`
// sub-folder, the VARNO_LOG filter (or the built-in default), written directly or, when asked,
// through a background writer.

#include <memory>
#include <string_view>

namespace qel_common {

class InstalledLogger;

// The control handle of the installed logger. Releasing it flushes what was logged so far; the
// logger stays installed for the rest of the process.
class LogHandle
{
public:
    explicit LogHandle(std::shared_ptr<InstalledLogger> logger);
    ~LogHandle();
    LogHandle(const LogHandle&) = delete;
    LogHandle& operator=(const LogHandle&) = delete;

    void flush();

private:
    std::shared_ptr<InstalledLogger> logger_;
};

// Runs once per process (concurrent callers wait for the first): the handle when this call
// installed the logger; nothing when the set-up failed (no log folder, a folder or file that
// cannot be made) or had already run. Failures are not reported: the process runs unlogged.
std::unique_ptr<LogHandle> setup_logging(bool async, std::string_view name);

} // namespace qel_common

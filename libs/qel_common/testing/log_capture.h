#pragma once

// Records every log line while it lives, for exact-line assertions.

#include "log.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::testing {

struct LogRecord
{
    log::Level level;
    std::string target;
    std::string file;
    int line = 0;
    std::string text;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    std::vector<std::string> texts() const;
    // Texts of the records at `level` or above (debug and trace lines left out, say).
    std::vector<std::string> texts_at_least(log::Level level) const;
    // Lines whose text equals `text` exactly.
    std::size_t count(std::string_view text) const;
    std::size_t count(log::Level level, std::string_view text) const;
    // True when any record's text contains `needle`: used to prove a secret never reached a log.
    bool mentions(std::string_view needle) const;
    void clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

} // namespace qel_common::testing

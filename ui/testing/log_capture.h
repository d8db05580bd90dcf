#pragma once

// Records every App log line while it lives.

#include <ui_log.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ui::testing {

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> texts() const;
    std::size_t count(std::string_view text) const;
    // Lines that begin with `prefix`.
    std::size_t countPrefix(std::string_view prefix) const;
    bool mentions(std::string_view needle) const;
    void clear();

private:
    int m_id;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

} // namespace ui::testing

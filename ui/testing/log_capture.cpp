/*
 * A sink registered for the object's lifetime copies each message into a list, and the queries
 * read that list under the same mutex, so lines logged on another thread can arrive while a test
 * is asking.
 */
#include "log_capture.h"

#include <algorithm>

namespace ui::testing {

LogCapture::LogCapture()
    : m_id(log::addSink([this](log::Level, std::string_view, std::string_view message) {
        std::lock_guard lock(m_mutex);
        // Level and the middle argument are dropped; the view is copied because its text need not
        // outlive the call.
        m_texts.emplace_back(message);
    }))
{}

LogCapture::~LogCapture()
{
    log::removeSink(m_id);
}

std::vector<std::string> LogCapture::texts() const
{
    std::lock_guard lock(m_mutex);
    return m_texts;
}

// Whole lines only: "ab" does not count a line "abc".
std::size_t LogCapture::count(std::string_view text) const
{
    std::lock_guard lock(m_mutex);
    return std::size_t(std::count(m_texts.begin(), m_texts.end(), text));
}

std::size_t LogCapture::countPrefix(std::string_view prefix) const
{
    std::lock_guard lock(m_mutex);
    return std::size_t(
        std::count_if(m_texts.begin(), m_texts.end(), [&](const std::string& t) { return t.starts_with(prefix); }));
}

bool LogCapture::mentions(std::string_view needle) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_texts.begin(), m_texts.end(),
                       [&](const std::string& t) { return t.find(needle) != std::string::npos; });
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_texts.clear();
}

} // namespace ui::testing

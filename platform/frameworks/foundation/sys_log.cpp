/*
 * Writes each message to standard error and keeps a copy, both under one mutex so their order
 * agrees.
 */
#include "sys_log.h"

#include <cstdio>
#include <mutex>

namespace platform::frameworks::sys_log {

namespace {

std::mutex mutex;
std::vector<std::string> kept;

} // namespace

void log(std::string_view text)
{
    std::lock_guard lock{mutex};
    // The explicit length is needed because a string_view need not end in a null.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    kept.emplace_back(text);
}

std::vector<std::string> lines()
{
    std::lock_guard lock{mutex};
    return kept;
}

void clear()
{
    std::lock_guard lock{mutex};
    kept.clear();
}

} // namespace platform::frameworks::sys_log

/*
 * Collects user ids from two sources: the names who prints, each turned into a uid by id -u and
 * kept if launchctl finds its gui domain, and the owner of the console. A std::set merges them,
 * which gives the ascending order without duplicates. A tool that cannot run only takes away what
 * it would have added, and an empty set becomes root.
 */
#include "gui_session_users.h"

#include "console.h"
#include "tool_runner.h"
#include "tool_text.h"
#include "utf8.h"

#include <charconv>
#include <set>

namespace libtarnwick::updater {
namespace {

bool is_word_space(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool has_gui_domain(const ToolPaths& paths, std::uint32_t uid)
{
    auto run = tool_runner().run(paths.launchctl, {"print", "gui/" + std::to_string(uid)});
    return run && exited_successfully(run->wait_status);
}

} // namespace

std::vector<std::string> who_user_names(std::string_view who_output)
{
    std::vector<std::string> names;
    while (!who_output.empty()) {
        const auto end = who_output.find('\n');
        auto line = who_output.substr(0, end);
        // A last line without a newline is still read: the rest becomes empty and ends the loop.
        who_output = end == std::string_view::npos ? std::string_view{} : who_output.substr(end + 1);
        std::size_t start = 0;
        while (start < line.size() && is_word_space(line[start])) {
            ++start;
        }
        std::size_t stop = start;
        while (stop < line.size() && !is_word_space(line[stop])) {
            ++stop;
        }
        if (stop > start) {
            names.emplace_back(line.substr(start, stop - start));
        }
    }
    return names;
}

std::optional<std::uint32_t> parse_uid(std::string_view text)
{
    text = trim_whitespace(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // A digit must follow the one optional plus, so "++1" and "+" are refused.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint32_t uid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    // from_chars stops at the first non-digit, so "5o4" reads 5 and is refused because text is
    // left over; 4294967296 is refused as out of range.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return uid;
}

std::vector<std::uint32_t> gui_session_users()
{
    const auto paths = tool_paths();
    std::set<std::uint32_t> users;
    if (auto who = tool_runner().run(paths.who, {})) {
        for (const auto& name : who_user_names(qel_common::utf8::to_lossy(who->out))) {
            auto id = tool_runner().run(paths.id, {"-u", name});
            if (!id) {
                continue;
            }
            if (const auto uid = parse_uid(id->out); uid && has_gui_domain(paths, *uid)) {
                users.insert(*uid);
            }
        }
    }
    // The console's owner by stat of the device; root there is the login window.
    if (const auto owner = ::platform::darwin::console_owner_uid()) {
        // Root needs no gui domain here, so launchctl is not asked about it.
        if (*owner == 0 || has_gui_domain(paths, *owner)) {
            users.insert(*owner);
        }
    }
    if (users.empty()) {
        users.insert(0);
    }
    return {users.begin(), users.end()};
}

} // namespace libtarnwick::updater

/*
 * Answers account questions from the system's password database and the process's own user ids.
 * The home and login queries share one lookup, which fills a buffer owned by the caller, and copy
 * the wanted field into a string before that buffer goes away. A missing entry, a failed lookup
 * and a null field all come back as nothing.
 */
#include "account_db.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::darwin {
namespace {

// Both fields of one getpwuid_r answer; the buffer grows until the entry fits.
std::optional<passwd> lookup(std::uint32_t uid, std::vector<char>& buffer)
{
    buffer.resize(1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        // Sizes run 1024, 2048 and so on up to 1048576; an entry too big even for that counts as
        // missing.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) {
            return std::nullopt;
        }
        // The entry's pointers lead into `buffer`, which must outlive it.
        return entry;
    }
}

} // namespace

std::optional<std::string> AccountDb::home_of(std::uint32_t uid)
{
    std::vector<char> buffer;
    const auto entry = lookup(uid, buffer);
    if (!entry || entry->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(entry->pw_dir);
}

std::optional<std::string> AccountDb::login_name(std::uint32_t uid)
{
    std::vector<char> buffer;
    const auto entry = lookup(uid, buffer);
    if (!entry || entry->pw_name == nullptr) {
        return std::nullopt;
    }
    return std::string(entry->pw_name);
}

std::uint32_t AccountDb::real_uid()
{
    return static_cast<std::uint32_t>(getuid());
}

std::uint32_t AccountDb::effective_uid()
{
    return static_cast<std::uint32_t>(geteuid());
}

} // namespace platform::darwin

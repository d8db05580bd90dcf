/*
 * Keeps each thread's full name in thread-local storage and gives the operating system a shortened
 * copy.
 */
#include "runtime/thread_name.h"

#include <pthread.h>

namespace qel_common::runtime {
namespace {

thread_local std::string current_name;

// Linux refuses names longer than 15 bytes plus the terminator.
constexpr std::size_t kOsNameBytes = 15;

} // namespace

void set_thread_name(std::string_view name)
{
    current_name = std::string(name);
    std::size_t cut = std::min(name.size(), kOsNameBytes);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to that
    // character's first byte. A name that fits whole skips the loop.
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    const std::string os_name(name.substr(0, cut));
    pthread_setname_np(pthread_self(), os_name.c_str());
}

const std::string& thread_name()
{
    return current_name;
}

} // namespace qel_common::runtime

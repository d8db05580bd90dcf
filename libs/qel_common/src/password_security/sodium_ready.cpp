#include "sodium_ready.h"

#include <sodium.h>

#include <cstdlib>

namespace qel_common::password_security {

void ensure_sodium()
{
    // sodium_init fails only when the system has no random source: nothing can be sealed then.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        std::abort();
    }
}

} // namespace qel_common::password_security

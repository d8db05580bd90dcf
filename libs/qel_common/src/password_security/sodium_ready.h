#pragma once

namespace qel_common::password_security {

// Initialises libsodium once per process; every entry that uses it calls this first.
void ensure_sodium();

} // namespace qel_common::password_security

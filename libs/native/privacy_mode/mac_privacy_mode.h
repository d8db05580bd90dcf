#pragma once

// Privacy mode on the Mac: every online display blacked out through an all-zero gamma table,
// hardware keyboard, mouse and scroll input swallowed by an event tap, the product's own
// synthetic input (source user-data 100) let through. The tables the displays had are kept and
// put back exactly when the mode ends; displays added, removed or changed while it is on are
// followed. Every message goes to the system log.
//
// Callable from any thread. The work runs on the main queue under one lock: a caller off the
// main thread hops there once, holding no lock, so a queued monitor tick or shutdown (which take
// the same lock on the main queue) can never wait on a caller that waits on them.

extern "C" bool MacSetPrivacyMode(bool on);

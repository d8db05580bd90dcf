#pragma once

// A fresh DTLS identity per peer connection: without one the stack's elements share a single
// certificate per process, and every session key (the offerer's fingerprint) would be equal.

#include "webrtc/peer_connection.h"

namespace qel_common::webrtc {

// An ECDSA P-256 key and a self-signed certificate, valid for a year.
Result<Certificate> make_certificate();

} // namespace qel_common::webrtc

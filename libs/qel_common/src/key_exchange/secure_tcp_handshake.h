#pragma once

// The client side of the signed key exchange that secures a fresh stream to the rendezvous
// server: the server's box key, signed with the Ed25519 key the caller trusts, comes first; the
// client answers with its own box key and a random session key sealed to the server's, and from
// the next frame on both directions use the frame cipher under that session key.

#include "stream/message_stream.h"

#include <array>
#include <span>
#include <string_view>

namespace qel_common::key_exchange {

inline constexpr std::string_view kInvalidServerKey = "Handshake failed: invalid public key from rendezvous server";
inline constexpr std::string_view kInvalidMessage = "Handshake failed: invalid key exchange message";
inline constexpr std::string_view kSignatureMismatch = "Signature mismatch in key exchange";
inline constexpr std::string_view kWrongKeyLength = "Wrong their public length in key exchange";

// How long each of the two steps (the server's offer, the answer) may take.
inline constexpr std::uint64_t kStepTimeoutMs = 18000;

using SigningKey = std::array<std::uint8_t, 32>;
using BoxKey = std::array<std::uint8_t, 32>;

// The server's box public key from the bytes of its offer frame: one KeyExchangeKeys entry,
// signed with `server_key`, opening to exactly 32 bytes; otherwise the error the offer earns.
Result<BoxKey> open_key_offer(std::span<const std::uint8_t> frame, const SigningKey& server_key);

// `key_text` (taken by value: the exchange outlives its caller's statement): the server's Ed25519 public key as
// standard base64 (32 bytes). A WebSocket stream succeeds at once, nothing read or written; Tcp and WebRtc streams
// always run the exchange. A failed exchange leaves the stream unkeyed. With `log_success`, "Connection secured" is
// logged.
boost::asio::awaitable<Result<void>> secure_tcp_handshake(stream::MessageStream& stream, std::string key_text,
                                                          bool log_success);

} // namespace qel_common::key_exchange

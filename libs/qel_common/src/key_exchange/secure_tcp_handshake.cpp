/*
 * Runs the client's half of the key exchange and switches the stream to encryption at its end.
 * secure_tcp_handshake decodes the server's signing key, waits for the offer, lets open_key_offer
 * verify it, then seals a random session key to the server and sends it. The order is strict:
 * nothing is read before the key text is accepted, and nothing is sealed before the signature
 * holds.
 */
#include "key_exchange/secure_tcp_handshake.h"

#include "log.h"
#include "rendezvous/envelope_codec.h"
#include "runtime/timeout.h"

#include <sodium.h>

#include <array>

namespace qel_common::key_exchange {

namespace asio = boost::asio;
using bytes_codec::Bytes;
using rendezvous::KeyExchangeKeys;
using rendezvous::RendezvousEnvelope;

namespace {

// This target lies outside the "qel_common" prefix, so a level rule for that prefix does not
// govern the success line.
constexpr std::string_view kSecuredTarget = "libtarnwick::common";

Error failure(std::string_view text)
{
    return make_error(ErrorKind::Other, std::string(text));
}

// Secret bytes that are wiped however the scope ends.
template <std::size_t N>
struct Secret
{
    std::array<std::uint8_t, N> bytes{};
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { sodium_memzero(bytes.data(), bytes.size()); }
};

std::optional<SigningKey> decode_server_key(std::string_view text)
{
    // The spare byte lets a 33-byte key decode in full and be refused by the length test; anything
    // longer already fails in the decoder.
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES + 1> decoded{};
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium may stop at a foreign character and still return 0, so the
    // end must be compared to catch trailing text.
    if (sodium_base642bin(decoded.data(), decoded.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != crypto_sign_PUBLICKEYBYTES) {
        return std::nullopt;
    }
    SigningKey key;
    std::copy_n(decoded.begin(), key.size(), key.begin());
    return key;
}

} // namespace

Result<BoxKey> open_key_offer(std::span<const std::uint8_t> frame, const SigningKey& server_key)
{
    auto envelope = rendezvous::rendezvous_message_parse(frame);
    if (!envelope) {
        return failure(kInvalidMessage);
    }
    const auto* offer = envelope->get_if<rendezvous::kKeyExchangeKeysArm>();
    if (offer == nullptr || offer->keys.size() != 1) {
        return failure(kInvalidMessage);
    }
    const bytes_codec::SharedSlice& signed_key = offer->keys.front();
    // Shorter than a signature cannot verify; an empty one has no storage to hand to libsodium.
    if (signed_key.size() < crypto_sign_BYTES) {
        return failure(kSignatureMismatch);
    }
    // Larger than needed, as the message is 64 bytes shorter than its signed form: a 96-byte entry
    // opens to 32.
    Bytes opened(signed_key.size());
    unsigned long long opened_length = 0;
    if (crypto_sign_open(opened.data(), &opened_length, signed_key.data(), signed_key.size(), server_key.data()) != 0) {
        return failure(kSignatureMismatch);
    }
    // Tested after the signature, so this error means signed content of the wrong size. The
    // fixed-size copy below relies on it.
    if (opened_length != crypto_box_PUBLICKEYBYTES) {
        return failure(kWrongKeyLength);
    }
    BoxKey their_key;
    std::copy_n(opened.begin(), their_key.size(), their_key.begin());
    return their_key;
}

asio::awaitable<Result<void>> secure_tcp_handshake(stream::MessageStream& stream, std::string key_text,
                                                   bool log_success)
{
    if (std::holds_alternative<stream::WebSocketStream>(stream.kind)) {
        co_return Result<void>{};
    }
    if (sodium_init() < 0) {
        co_return failure(kInvalidServerKey);
    }
    const auto server_key = decode_server_key(key_text);
    if (!server_key) {
        co_return failure(kInvalidServerKey);
    }

    // The outermost empty value means the deadline passed; the two inner checks cover an ended
    // stream and a receive error, which share one text.
    const auto offer = co_await stream::message_stream_receive_until(stream, runtime::deadline_after(kStepTimeoutMs));
    if (!offer) {
        co_return runtime::deadline_elapsed();
    }
    if (!*offer || !**offer) {
        co_return failure(kInvalidMessage);
    }
    auto their_key = open_key_offer((**offer)->span(), *server_key);
    if (!their_key) {
        co_return std::move(their_key).error();
    }

    BoxKey our_public;
    Secret<crypto_box_SECRETKEYBYTES> our_secret;
    Secret<bytes_codec::kSessionKeyBytes> session_key;
    crypto_box_keypair(our_public.data(), our_secret.bytes.data());
    randombytes_buf(session_key.bytes.data(), session_key.bytes.size());
    // The server opens the sealed key with a nonce of zeros: each exchange has a fresh client key pair.
    const std::array<std::uint8_t, crypto_box_NONCEBYTES> zero_nonce{};
    // 32 bytes of key and a 16-byte tag make 48.
    Bytes sealed(session_key.bytes.size() + crypto_box_MACBYTES);
    const int boxed = crypto_box_easy(sealed.data(), session_key.bytes.data(), session_key.bytes.size(),
                                      zero_nonce.data(), their_key->data(), our_secret.bytes.data());
    // Wiped now, as the coroutine may wait long on the send and no longer needs this key.
    sodium_memzero(our_secret.bytes.data(), our_secret.bytes.size());
    if (boxed != 0) {
        // A signed box key of low order gives no shared secret: it cannot be a real offer.
        co_return failure(kInvalidMessage);
    }

    KeyExchangeKeys answer;
    // The public key goes first, since the server needs it to open the second entry.
    answer.keys.push_back(bytes_codec::SharedSlice::copy_of(our_public));
    answer.keys.push_back(std::move(sealed));
    // A fresh deadline, so a slow offer takes no time from the answer.
    auto sent = co_await runtime::with_deadline(
        runtime::deadline_after(kStepTimeoutMs),
        stream::message_stream_send(stream, RendezvousEnvelope::with<rendezvous::kKeyExchangeKeysArm>(answer)));
    if (!sent) {
        co_return std::move(sent).error();
    }

    // Must follow the send: the answer has to travel in plain, as the server learns the key from
    // it.
    stream::install_stream_key(stream, session_key.bytes);
    if (log_success && log::enabled(kSecuredTarget, log::Level::Info)) {
        log::info(kSecuredTarget, "Connection secured");
    }
    co_return Result<void>{};
}

} // namespace qel_common::key_exchange

/*
 * Seals secrets and password hashes under a key cut from the machine UID, and opens them again. A
 * stored text is a two-character prefix and base64: decode_after_prefix undoes both, and
 * machine_key_crypt does the secretbox work on the bytes. A sealed-looking text that fails to open
 * in decrypt_secret_text goes into a process-wide set behind a mutex. encrypt_secret_text consults
 * that set to avoid sealing such a text again, so the read has to come before the store.
 */
#include "secret_text.h"

#include "base64.h"
#include "config/config.h"
#include "lib/machine_uid.h"
#include "log.h"
#include "process_state.h"
#include "sodium_ready.h"
#include "utf8.h"

#include <sodium.h>

#include <bit>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace qel_common::password_security {
namespace {

constexpr std::string_view kTarget = "qel_common::password_security";
// Box layout: the version byte at 0, the 24-byte nonce from 1, the sealed bytes from 25, starting
// with the 16-byte MAC. A current box around an empty text is therefore 41 bytes long.
constexpr std::size_t kNonceOffset = 1;
constexpr std::size_t kSealedOffset = 1 + crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMinCurrentBox = kSealedOffset + crypto_secretbox_MACBYTES;
constexpr std::uint8_t kBoxVersion = 1;

// Sealed texts that did not open here. Only these pass a store unchanged; a user value that
// merely looks sealed is sealed like any other. Remembering the exact text lets the mark survive
// record copies and settings sync without a field in the records.
struct ForeignSealed
{
    std::mutex mutex;
    std::unordered_set<std::string> texts;
};

// Built on first use, so the set exists for its callers whatever the order of static
// initialisation.
ForeignSealed& foreign_sealed()
{
    static ForeignSealed instance;
    return instance;
}

// The constant is there for its initialiser, which registers a callback that empties the set under
// the same lock.
const bool kResetRegistered = process_state::register_reset([] {
    std::lock_guard lock(foreign_sealed().mutex);
    foreign_sealed().texts.clear();
});

void remember_foreign(std::string_view text)
{
    std::lock_guard lock(foreign_sealed().mutex);
    foreign_sealed().texts.emplace(text);
}

bool is_foreign(std::string_view text)
{
    std::lock_guard lock(foreign_sealed().mutex);
    // The lookup needs an owning string, so a query copies the whole text.
    return foreign_sealed().texts.count(std::string(text)) != 0;
}

struct Key
{
    std::uint8_t bytes[crypto_secretbox_KEYBYTES] = {};

    // The first 32 bytes of the source, zero-padded.
    explicit Key(std::string_view source)
    {
        // A 36-character UUID gives its first 32 characters; the last four have no effect on the
        // key.
        const std::size_t n = std::min(source.size(), sizeof bytes);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(source.data()), n, bytes);
    }
    // sodium_memzero is not optimised away, as a plain clear of dying memory may be. Copying is
    // deleted so that a key is not duplicated by accident.
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

// Tries the current layout, then falls through to the legacy one even when the version byte
// matches: a legacy box starts with its MAC, whose first byte can be 1 by chance. The MAC check
// decides which reading is right.
std::optional<Bytes> open_with(const Key& key, std::span<const std::uint8_t> data)
{
    if (data.size() >= kMinCurrentBox && data[0] == kBoxVersion) {
        Bytes plain(data.size() - kMinCurrentBox);
        if (crypto_secretbox_open_easy(plain.data(), data.data() + kSealedOffset, data.size() - kSealedOffset,
                                       data.data() + kNonceOffset, key.bytes) == 0) {
            return plain;
        }
    }
    if (data.size() < crypto_secretbox_MACBYTES) {
        return std::nullopt;
    }
    // Legacy box: the whole data under the all-zero nonce.
    const std::uint8_t zero_nonce[crypto_secretbox_NONCEBYTES] = {};
    Bytes plain(data.size() - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(plain.data(), data.data(), data.size(), zero_nonce, key.bytes) == 0) {
        return plain;
    }
    return std::nullopt;
}

std::string to_text(const Bytes& bytes)
{
    return utf8::to_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// "PP" + base64 of at least `min_bytes` bytes.
std::optional<Bytes> decode_after_prefix(std::string_view text, std::string_view prefix)
{
    // At least one character must follow the prefix, so a bare "00" or "01" is not taken for an
    // empty box.
    if (text.size() < 3 || !text.starts_with(prefix)) {
        return std::nullopt;
    }
    return base64_decode(text.substr(prefix.size()));
}

} // namespace

// Encrypting uses the UID key alone and does return a box, which encrypt_secret_text relies on
// when it dereferences the result unchecked. Decrypting tries the UID key, then the public key,
// and returns nothing when neither opens the data.
std::optional<Bytes> machine_key_crypt(std::span<const std::uint8_t> data, bool encrypt)
{
    ensure_sodium();
    const std::string uid = machine_uid();
    const Key key1(uid);
    if (encrypt) {
        Bytes box(kSealedOffset + crypto_secretbox_MACBYTES + data.size());
        box[0] = kBoxVersion;
        // A new nonce for every seal, kept in the box because opening needs it. Sealing the same
        // secret twice thus gives different texts.
        randombytes_buf(box.data() + kNonceOffset, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + kSealedOffset, data.data(), data.size(), box.data() + kNonceOffset,
                              key1.bytes);
        return box;
    }
    if (auto plain = open_with(key1, data)) {
        return plain;
    }
    // Secrets sealed while the UUID was unreadable were sealed under the public key.
    const auto pair = config::key_pair_for_machine_key();
    if (!pair) {
        return std::nullopt;
    }
    const std::string public_key(pair->public_key.begin(), pair->public_key.end());
    // When the UID already is the public key, a second attempt would use the same key and fail the
    // same way.
    if (public_key == uid) {
        return std::nullopt;
    }
    const Key key2(public_key);
    return open_with(key2, data);
}

// Falls back to returning the text itself, so a caller that needs to know whether `value` is
// really the secret must look at the flags. A text that opened asks for no new store, even when
// its box was a legacy one.
OpenedSecret decrypt_secret_text(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    const auto box = decode_after_prefix(text, "00");
    if (box) {
        if (auto plain = machine_key_crypt(*box, false)) {
            return {to_text(*plain), true, false};
        }
    }
    // The MAC alone takes 16 bytes, so nothing shorter can be a box. "00" plus base64 of 15 bytes
    // counts as plain and asks for a store; with 16 bytes that do not open it counts as sealed
    // elsewhere.
    const bool looks_sealed = box && box->size() >= crypto_secretbox_MACBYTES;
    if (looks_sealed) {
        remember_foreign(text);
    }
    return {std::string(text), false, !looks_sealed};
}

std::optional<std::string> encrypt_secret_text(std::string_view text, std::size_t max_chars, std::string_view field)
{
    if (text.empty()) {
        return std::string();
    }
    // Only "00" texts are ever remembered: a plain text of a megabyte is not looked up.
    if (text.starts_with("00") && is_foreign(text)) {
        log::error(kTarget, "Duplicate encryption!");
        return std::string(text);
    }
    // Comes after the check for foreign texts because sealing lengthens: 128 ASCII characters
    // become a 169-byte box and a text of 230 characters, which this limit would refuse.
    if (char_count(text) > max_chars) {
        log_refused_secret(field, max_chars);
        return std::nullopt;
    }
    // Sealed in place: a trusted-device list runs to a megabyte.
    const auto box = machine_key_crypt({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, true);
    std::string sealed = "00";
    base64_append(sealed, box->data(), box->size());
    return sealed;
}

std::string reuse_or_encrypt_secret(std::string_view plain, std::string_view stored, std::string_view field)
{
    const auto opened = decrypt_secret_text(stored);
    // Equal values are not enough: a stored text that is still plain also compares equal, yet has
    // to be sealed now.
    if (opened.decrypted && opened.value == plain) {
        return std::string(stored);
    }
    auto sealed = encrypt_secret_text(plain, kSecretMaxChars, field);
    // An empty `plain` gives an empty string, not nothing, so clearing a secret takes effect.
    return sealed ? std::move(*sealed) : std::string(stored);
}

// A text that does not open comes back unchanged with `opened` false. Unlike in
// decrypt_secret_text, it is not remembered as foreign.
OpenedHash decrypt_hash_storage(std::string_view text)
{
    if (const auto box = decode_after_prefix(text, "01")) {
        if (auto plain = machine_key_crypt(*box, false)) {
            return {to_text(*plain), true};
        }
    }
    return {std::string(text), false};
}

// Unwraps two layers. The outer "01" box is sealed; the inner "00" text is only base64 of the
// digest, so here "00" does not mean a sealed secret. A failure in either layer, or a digest of
// another length, gives nothing.
std::optional<std::array<std::uint8_t, 32>> password_hash_from_storage(std::string_view storage)
{
    if (storage.size() < 2 || !storage.starts_with("01")) {
        return std::nullopt;
    }
    const auto opened = decrypt_hash_storage(storage);
    if (!opened.opened || opened.text.size() < 2 || !opened.text.starts_with("00")) {
        return std::nullopt;
    }
    const auto digest = base64_decode(std::string_view(opened.text).substr(2));
    if (!digest || digest->size() != 32) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 32> out{};
    std::copy(digest->begin(), digest->end(), out.begin());
    return out;
}

// Sorts the password by prefix. A "00" text that opens is replaced by its plain text, a "01" text
// that opens must come with a salt and hold a 32-byte digest, and a text that opens as neither
// passes as it is, unless it looks like a "00" box.
Result<void> check_password_hash_storage(config::Config& record)
{
    if (char_count(record.password) <= 1) {
        return {};
    }
    if (record.password.starts_with("00")) {
        auto opened = decrypt_secret_text(record.password);
        if (opened.decrypted) {
            record.password = std::move(opened.value);
            return {};
        }
        // `needs_store` is false here only for a text that looks sealed but did not open. A plain
        // password that happens to begin with "00" has it true and is accepted.
        if (!opened.needs_store) {
            return make_error(ErrorKind::InvalidData, "Invalid permanent password encrypted hash storage");
        }
        return {};
    }
    const auto opened = decrypt_hash_storage(record.password);
    if (!opened.opened) {
        return {};
    }
    if (record.salt.empty()) {
        return make_error(ErrorKind::InvalidData, "Permanent password hash storage requires a non-empty salt");
    }
    if (opened.text.starts_with("00")) {
        const auto digest = base64_decode(std::string_view(opened.text).substr(2));
        if (digest && digest->size() == 32) {
            return {};
        }
    }
    return make_error(ErrorKind::InvalidData, "Invalid permanent password encrypted hash storage");
}

std::size_t char_count(std::string_view text)
{
    // Every byte but the continuation bytes (10xxxxxx) starts a character. Eight bytes at a
    // time: a trusted-device list runs to a megabyte.
    std::size_t continuation = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // A continuation byte has bit 7 set and bit 6 clear. The shift lifts bit 6 of each byte to
        // bit 7, so one bit per continuation byte survives the mask: in C3 A9, the one from A9.
        // Bits that cross into a neighbour land in its bit 0 and are masked off, so byte order
        // does not matter.
        continuation += static_cast<std::size_t>(std::popcount(word & ~(word << 1) & 0x8080808080808080ULL));
    }
    // The last bytes, at most seven, are tested one by one.
    for (; i < text.size(); ++i) {
        continuation += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    }
    return text.size() - continuation;
}

// Takes no secret value, so a refused secret cannot reach the log through this message.
void log_refused_secret(std::string_view field, std::size_t limit)
{
    log::error(kTarget,
               "Refusing to store " + std::string(field) + ": longer than " + std::to_string(limit) + " characters");
}

} // namespace qel_common::password_security

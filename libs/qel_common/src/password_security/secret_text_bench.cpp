// Sealing and opening a stored secret against bare secretbox and base64 of the same bytes.

#include "bench_ratio.h"
#include "fake_platform.h"
#include "password_security/base64.h"
#include "password_security/secret_text.h"
#include "password_security/sodium_ready.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

namespace ps = qel_common::password_security;

// Exactly kSecretMaxChars characters, the longest secret that encrypt_secret_text accepts at that
// limit.
const std::string kSecret(128, 's');

// The static initialiser runs once per process, however many benchmarks call this. They call it
// before their loops, so setting up the platform and sodium is not timed.
void use_fake_platform()
{
    static const bool installed = [] {
        qel_common::set_platform_services(std::make_shared<qel_common::testing::FakePlatform>());
        ps::ensure_sodium();
        return true;
    }();
    (void)installed;
}

// The secret does not begin with "00", so the foreign-text lookup and its lock are skipped. What
// is timed is the character count, the UID, the key, the seal and the base64.
void BM_EncryptSecretText(benchmark::State& state)
{
    use_fake_platform();
    for (auto _ : state) {
        auto sealed = ps::encrypt_secret_text(kSecret, ps::kSecretMaxChars, "bench");
        benchmark::DoNotOptimize(sealed);
    }
}
BENCHMARK(BM_EncryptSecretText);

// The same box and encoding by hand under a fixed key. The difference from BM_EncryptSecretText is
// the cost of the UID, the length check and the handling of strings.
void BM_BareSealAndBase64(benchmark::State& state)
{
    use_fake_platform();
    std::uint8_t key[crypto_secretbox_KEYBYTES] = {1};
    for (auto _ : state) {
        std::vector<std::uint8_t> box(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + kSecret.size());
        box[0] = 1;
        randombytes_buf(box.data() + 1, crypto_secretbox_NONCEBYTES);
        // Offset 25 is the version byte plus the 24-byte nonce, the layout that machine_key_crypt
        // writes.
        crypto_secretbox_easy(box.data() + 25, reinterpret_cast<const std::uint8_t*>(kSecret.data()), kSecret.size(),
                              box.data() + 1, key);
        std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_BareSealAndBase64);

// The benchmarks are named by string, so renaming one of the functions means changing its name
// here too.
VARNO_BENCH_RATIO(encrypt_vs_bare, "encrypt_secret_text vs bare secretbox and base64", "BM_EncryptSecretText",
                  "BM_BareSealAndBase64", 0.7);

void BM_DecryptSecretText(benchmark::State& state)
{
    use_fake_platform();
    // Sealed once outside the loop, so only opening is timed. The dereference holds because the
    // secret is exactly at the limit and not over it.
    const auto sealed = *ps::encrypt_secret_text(kSecret, ps::kSecretMaxChars, "bench");
    for (auto _ : state) {
        auto opened = ps::decrypt_secret_text(sealed);
        benchmark::DoNotOptimize(opened);
    }
}
BENCHMARK(BM_DecryptSecretText);

// Builds its box once under a fixed key; the loop then does only the decoding and the opening.
void BM_BareBase64AndOpen(benchmark::State& state)
{
    use_fake_platform();
    std::uint8_t key[crypto_secretbox_KEYBYTES] = {1};
    std::vector<std::uint8_t> box(25 + crypto_secretbox_MACBYTES + kSecret.size());
    box[0] = 1;
    randombytes_buf(box.data() + 1, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + 25, reinterpret_cast<const std::uint8_t*>(kSecret.data()), kSecret.size(),
                          box.data() + 1, key);
    const auto text = ps::base64_encode(box.data(), box.size());
    for (auto _ : state) {
        // The 169-byte box encodes to 228 characters, which gives a buffer of 171 bytes: enough
        // without the spare bytes that base64_decode adds for texts of odd length.
        std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
        std::size_t length = 0;
        sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL);
        // Of the 169 decoded bytes, 25 are version and nonce and 16 the MAC, which leaves the 128
        // of the secret.
        std::string plain(length - 25 - crypto_secretbox_MACBYTES, '\0');
        benchmark::DoNotOptimize(crypto_secretbox_open_easy(reinterpret_cast<std::uint8_t*>(plain.data()),
                                                            bytes.data() + 25, length - 25, bytes.data() + 1, key));
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(BM_BareBase64AndOpen);

VARNO_BENCH_RATIO(decrypt_vs_bare, "decrypt_secret_text vs bare base64 and secretbox open", "BM_DecryptSecretText",
                  "BM_BareBase64AndOpen", 0.7);

} // namespace

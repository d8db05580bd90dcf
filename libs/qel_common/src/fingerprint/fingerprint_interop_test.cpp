// The fingerprint recomputed by independent code: Debian's Python hashlib for SHA-512 and
// python3-cryptography for AES-128-ECB, from the same fact text and key.

#include "fingerprint.h"
#include "hardware_facts.h"
#include "peers.h"

#include <gtest/gtest.h>

namespace qel_common::fingerprint {
namespace {

// Prints lower-case digits, as Python's bytes.hex() does, because the two sides are compared as
// text.
std::string hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const auto c : bytes) {
        // Where char is signed, byte 0xff would be -1 and shifting it would give an index before
        // the table; the cast makes it 255, printed as "ff".
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The key comes as the first argument and the texts as hex lines on standard input, with "-" for
// the empty text because split() drops blank lines. A 17-byte text puts its first byte at the
// start of block one and the other 16 in block two; a 16-byte text fills block one and leaves
// block two zero.
constexpr std::string_view kPythonFingerprint = R"(
import hashlib, sys
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
key = bytes.fromhex(sys.argv[1])
for line in sys.stdin.read().split():
    text = bytes.fromhex(line) if line != '-' else b''
    head, tail = (text[:-32], text[-32:]) if len(text) > 32 else (b'', text)
    out = hashlib.sha512(head).digest()
    if tail:
        blocks = bytearray(32)
        if len(tail) > 16:
            blocks[:len(tail) - 16] = tail[:-16]
            blocks[16:] = tail[-16:]
        else:
            blocks[:len(tail)] = tail
        encryptor = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
        out += encryptor.update(bytes(blocks)) + encryptor.finalize()
    print(out.hex())
)";

TEST(FingerprintInterop, PythonRecomputesTheBytes)
{
    const std::string python(testing::kDebianPython);
    ASSERT_EQ(testing::missing_program(python, "python3"), "");
    const auto probe = testing::run_command({python, "-c", "import cryptography"});
    ASSERT_EQ(probe.exit_code, 0) << "install the Debian package python3-cryptography (scripts/install-deps)";

    HardwareFacts facts;
    facts.brand = "Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz";
    facts.speed_max = "2300";
    facts.cores = "16";
    facts.physical_cores = "8";
    facts.id = id_field("123456789");
    facts.addr = addr_field("a4:83:e7:12:34:56");
    const std::vector<std::string> all(kAllFactNames.begin(), kAllFactNames.end());
    // Lengths 16, 17, 32 and 33 sit on either side of the block and digest boundaries. The
    // explicit length 10 keeps the leading NUL, which would otherwise end the string at once.
    const std::vector<std::string> texts = {
        "",
        "\n",
        std::string(16, 'x'),
        std::string(17, 'y'),
        std::string(32, 'z'),
        std::string(33, 'w'),
        std::string("\0\xff\x80 binary", 10),
        fact_text(facts, all),
        fact_text(facts, {"id", "addr", "brand", "id"}),
    };
    const auto key = configured_fingerprint_key();
    const FingerprintKey test_key = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                     0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
    for (const auto& k : {key, test_key}) {
        std::string input;
        for (const auto& text : texts) {
            input += (text.empty() ? std::string("-") : hex(text)) + "\n";
        }
        const auto out =
            testing::run_command({python, "-c", std::string(kPythonFingerprint),
                                  hex(std::string_view(reinterpret_cast<const char*>(k.data()), k.size()))},
                                 input);
        ASSERT_EQ(out.exit_code, 0);
        // One line per text, in input order and each ended by a line feed as print() does, so a
        // single comparison covers them all.
        std::string want;
        for (const auto& text : texts) {
            const auto bytes = fingerprint_of_text(text, k);
            want += hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) + "\n";
        }
        EXPECT_EQ(out.out, want);
    }
}

} // namespace
} // namespace qel_common::fingerprint

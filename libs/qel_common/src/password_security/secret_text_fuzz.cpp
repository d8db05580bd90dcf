// Any text through the secret openers and the permanent-password checks under a fixed UID; and
// any bytes sealed and opened again.

#include "../../testing/fuzz_home.h"
#include "config/config.h"
#include "password_security/secret_text.h"
#include "platform_services.h"
#include "process_state.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace {

class FixedUid final : public qel_common::PlatformServices
{
public:
    qel_common::Result<std::string> platform_uuid() override
    {
        return std::string("5C0A3E6B-2D41-4F7A-9B8E-1D2C3B4A5F60");
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // An empty home: no key pair on file, so the public-key fallback finds none.
    qel_common::testing::use_temporary_home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace ps = qel_common::password_security;
    // Forget the sealed texts seen so far, so memory stays flat over millions of inputs.
    qel_common::process_state::reset_all();
    qel_common::set_platform_services(std::make_shared<FixedUid>());

    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ps::decrypt_secret_text(text);
    (void)ps::decrypt_hash_storage(text);
    (void)ps::password_hash_from_storage(text);
    qel_common::config::Config record;
    record.password = text;
    record.salt = size % 2 == 0 ? "" : "salt";
    (void)ps::check_password_hash_storage(record);

    const ps::Bytes plain(data, data + size);
    const auto box = ps::machine_key_crypt(plain, true);
    if (!box || ps::machine_key_crypt(*box, false) != plain) {
        std::abort();
    }
    if (const auto sealed = ps::encrypt_secret_text(text, 1u << 20, "fuzz"); sealed && !text.empty()) {
        const auto opened = ps::decrypt_secret_text(*sealed);
        if (!opened.decrypted && *sealed != text) {
            std::abort();
        }
    }
    return 0;
}

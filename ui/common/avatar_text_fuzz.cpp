// Avatar texts as the API server may send them: every text is a data image, an address or the
// fallback, and decoding one never crashes.

#include "avatar_source.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString tail = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& text :
         {tail, QStringLiteral("data:image/png;base64,") + tail, QStringLiteral("data:image/") + tail}) {
        const auto kind = ui::avatarKind(text);
        const auto image = ui::decodeAvatarData(text);
        if (image && (kind != ui::AvatarKind::data || image->isNull())) {
            std::abort();
        }
    }
    return 0;
}

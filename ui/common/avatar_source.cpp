/*
 * Sorts avatar texts by their prefix and decodes embedded or downloaded bytes into an image, with
 * an empty optional for each failure.
 */
#include "avatar_source.h"

namespace ui {

AvatarKind avatarKind(const QString& untrimmed)
{
    const QString text = untrimmed.trimmed();
    if (text.startsWith(QLatin1String("data:image/"))) {
        return AvatarKind::data;
    }
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))) {
        return AvatarKind::http;
    }
    return AvatarKind::fallback;
}

std::optional<QImage> decodeAvatarData(const QString& untrimmed)
{
    const QString text = untrimmed.trimmed();
    const auto comma = text.indexOf(QLatin1Char(','));
    if (avatarKind(text) != AvatarKind::data || comma < 0) {
        return std::nullopt;
    }
    // What stands between the prefix and the comma is not examined; a stray character in the
    // Base64 rejects the whole text.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decodeAvatarBytes(*decoded);
}

std::optional<QImage> decodeAvatarBytes(const QByteArray& bytes)
{
    QImage image;
    // The image format is detected from the bytes, not from the type the URI names.
    if (bytes.isEmpty() || !image.loadFromData(bytes) || image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace ui

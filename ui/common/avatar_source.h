#pragma once

// What an avatar text from the API server shows, once trimmed: an image inside a "data:image/" URI, a picture
// fetched over http(s), or the fallback. Any text gives one of them.

#include <QImage>
#include <QString>

#include <optional>

namespace ui {

enum class AvatarKind
{
    data,
    http,
    fallback,
};

AvatarKind avatarKind(const QString& text);
// The image of a "data:image/" text: the Base64 after the first ",", decoded; none when there is
// no comma, the Base64 is malformed or the bytes are no image.
std::optional<QImage> decodeAvatarData(const QString& text);
std::optional<QImage> decodeAvatarBytes(const QByteArray& bytes);

} // namespace ui

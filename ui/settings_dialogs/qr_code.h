#pragma once

// QR codes of texts (libqrencode), drawn black on white with a quiet zone of four modules.

#include <QImage>

#include <string>

namespace ui {

// `size` pixels square; a null image when the text is too long for any QR code.
QImage qrCodeImage(const std::string& text, int size);

} // namespace ui

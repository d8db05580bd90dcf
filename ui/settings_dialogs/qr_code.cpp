/*
 * Encodes a text with libqrencode and paints its dark modules onto a white square image, scaling
 * module positions to whole pixels.
 */
#include "qr_code.h"

#include <qrencode.h>

#include <QPainter>

#include <memory>

namespace ui {

namespace {

constexpr int kQuietModules = 4;

} // namespace

QImage qrCodeImage(const std::string& text, int size)
{
    // Version 0 lets the library pick the smallest code that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                         &QRcode_free);
    if (!code) {
        return {};
    }
    const int modules = code->width + 2 * kQuietModules;
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Module edges on whole pixels, so no module blurs into its neighbour.
    auto edge = [size, modules](int m) { return m * size / modules; };
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of a module's byte is its colour; the other bits describe its role.
            if (code->data[y * code->width + x] & 1) {
                const int left = edge(x + kQuietModules);
                const int top = edge(y + kQuietModules);
                // Widths come from neighbouring edges: at 21 modules and 160 pixels, edges 4, 5
                // and 6 fall on 22, 27 and 33.
                painter.drawRect(left, top, edge(x + kQuietModules + 1) - left, edge(y + kQuietModules + 1) - top);
            }
        }
    }
    return image;
}

} // namespace ui

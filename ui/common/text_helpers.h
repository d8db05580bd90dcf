#pragma once

// Helpers of the shared screens: a key translated as Qt text, colours derived from texts (avatars, address-book tags),
// file sizes and durations as text, a session tab's connection description, text-field updates,
// the account API's body decoding and the core's printer list.

#include <ui_instance.h>

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace ui {

// The key translated for the instance's locale (`translate`), as Qt text.
QString translatedText(UiInstance& instance, const std::string& key);

// hash = c + 31 × hash over the UTF-16 code units (64-bit wrap-around); colour (alpha << 24) |
// (hash & 0xFF7FFF).
QColor str2color(const QString& text, int alpha = 255);

// The twelve tag colours, in order.
const std::vector<std::uint32_t>& tagPalette();
inline constexpr std::uint32_t kTagYellow = 0xFFFFEB3B;
// A tag's colour: by name for the palette's names and "yellow", else by the sum of the code units;
// a colour in `inUse` gives way to the first unused one of the palette.
QColor str2color2(const QString& name, const std::vector<std::uint32_t>& inUse = {});

// Paints its colour over an image's shape (source-in).
struct ColorFilter
{
    QColor color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceIn;

    QPixmap apply(const QPixmap& image) const;
};
std::optional<ColorFilter> svgColor(const std::optional<QColor>& color);
// None when enabled; else the large-title text colour of the widget's theme at 60 % opacity.
std::optional<QColor> disabledTextColor(const QWidget& context, bool enabled);

// Two decimals with " B", " KB", " MB" or " GB"; a value that is not a number counts as gigabytes.
QString readableFileSize(double bytes);
// "hh:mm:ss" with at least two hour digits.
QString formatDurationToTime(std::chrono::seconds duration);
QString toCapitalized(const QString& text);

// "Direct and encrypted connection" and its three siblings, translated; a stream type is appended
// in parentheses, "Relay" shown as "TCP".
QString getConnectionText(UiInstance& instance, bool secure, bool direct, const QString& streamType);

// Sets the text; a field that had a selection has the whole new text selected.
void updateTextAndPreserveSelection(QLineEdit& field, const QString& text);

// The body as UTF-8, malformed sequences replaced.
// Puts the fingerprint on the clipboard and toasts it with "Copied"; "no fingerprints" for none.
void onCopyFingerprint(UiInstance& instance, const QString& fingerprint);

QString decode_http_response(const std::string& body);

// "Authorization": "Bearer " + the local option "access_token", read at each call.
std::map<std::string, std::string> getHttpHeaders(UiInstance& instance);

// The local printers as the core lists them, without the product's own.
QStringList getPrinterNames(UiInstance& instance);

// The core's JSON list of printer names without the product's own "<appName> Printer"; empty text
// or a malformed list gives none (the latter logged).
QStringList parsePrinterNames(const std::string& json, const QString& appName);

} // namespace ui

/*
 * Turns keys, names, sizes, durations and connection states into display text or colours, mostly
 * by pure functions that keep no state. The functions that take an instance reach its
 * translations, clipboard, toasts or core through it. Calls to the core that fail are read as an
 * empty string, so callers get an empty result instead of an error. The core's printer answer
 * passes through a separate parser that needs no instance and so can be tested on plain strings.
 */
#include "text_helpers.h"

#include "clipboard.h"
#include "palette_roles.h"
#include "toasts.h"
#include "translate_options.h"

#include <platform_ffi.h>

#include <ui_log.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLineEdit>

#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

QString translatedText(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

QColor str2color(const QString& text, int alpha)
{
    std::uint64_t hash = 0;
    for (QChar c : text) {
        // Unsigned arithmetic, so a long text wraps modulo 2^64. "ab" gives 97, then 98 + 97 × 31
        // = 3105 = 0xC21, hence the colour 0xFF000C21 at full alpha.
        hash = std::uint64_t(c.unicode()) + hash * 31;
    }
    // The mask clears bit 15, the top bit of green, so green stays at 127 or below while red and
    // blue use their full range.
    const auto value = (std::uint32_t(alpha & 0xFF) << 24) | std::uint32_t(hash & 0xFF7FFF);
    return QColor::fromRgba(value);
}

namespace {

// The palette's names, in the order of tagPalette.
constexpr std::array<const char*, 12> kTagNames = {"red",  "green", "blue", "orange", "purple", "grey",
                                                   "cyan", "lime",  "teal", "pink",   "indigo", "brown"};

} // namespace

const std::vector<std::uint32_t>& tagPalette()
{
    static const std::vector<std::uint32_t> palette = {0xFFF44336, 0xFF4CAF50, 0xFF2196F3, 0xFFFF9800,
                                                       0xFF9C27B0, 0xFF9E9E9E, 0xFF00BCD4, 0xFFCDDC39,
                                                       0xFF009688, 0xFFF48FB1, 0xFF3F51B5, 0xFF795548};
    return palette;
}

QColor str2color2(const QString& name, const std::vector<std::uint32_t>& inUse)
{
    const auto& palette = tagPalette();
    const QString lower = name.toLower();
    // The index found here is used on the palette, so the names and the colours must keep the same
    // order and length. A match returns before `inUse` is looked at.
    for (std::size_t i = 0; i < kTagNames.size(); ++i) {
        if (lower == QLatin1String(kTagNames[i])) {
            return QColor::fromRgba(palette[i]);
        }
    }
    if (lower == QLatin1String("yellow")) {
        return QColor::fromRgba(kTagYellow);
    }
    // Sums the name as typed, not its lower-case form: "a" gives 97 mod 12 = 1, green, but "A"
    // gives 65 mod 12 = 5, grey. An empty name sums to 0 and gets red.
    std::uint64_t sum = 0;
    for (QChar c : name) {
        sum += c.unicode();
    }
    const std::uint32_t hashed = palette[sum % palette.size()];
    const auto used = [&inUse](std::uint32_t value) {
        return std::find(inUse.begin(), inUse.end(), value) != inUse.end();
    };
    if (!used(hashed)) {
        return QColor::fromRgba(hashed);
    }
    // The search starts at the palette's first colour, not at the hashed one. With all twelve in
    // use the hashed colour is kept, so tags may then share a colour.
    const auto unused = std::find_if_not(palette.begin(), palette.end(), used);
    return QColor::fromRgba(unused != palette.end() ? *unused : hashed);
}

QPixmap ColorFilter::apply(const QPixmap& image) const
{
    QPixmap out = image;
    // The pixmap shares its pixels until it is painted on; the painter detaches this copy, so the
    // caller's image stays as it was.
    QPainter painter(&out);
    painter.setCompositionMode(mode);
    painter.fillRect(out.rect(), color);
    return out;
}

std::optional<ColorFilter> svgColor(const std::optional<QColor>& color)
{
    if (!color) {
        return std::nullopt;
    }
    return ColorFilter{*color};
}

std::optional<QColor> disabledTextColor(const QWidget& context, bool enabled)
{
    if (enabled) {
        return std::nullopt;
    }
    // Titles are drawn in the on-surface colour.
    QColor color = roles::onSurface(context);
    color.setAlphaF(0.6f);
    return color;
}

QString readableFileSize(double bytes)
{
    constexpr double kb = 1024;
    constexpr double mb = kb * 1024;
    constexpr double gb = mb * 1024;
    const auto fixed = [](double value) {
        // QString::number would write "nan" and "inf" for these values.
        if (std::isnan(value)) {
            return QStringLiteral("NaN");
        }
        if (std::isinf(value)) {
            return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
        }
        return QString::number(value, 'f', 2);
    };
    // The unit is chosen before rounding, so 1048575 bytes stay in kilobytes and read "1024.00
    // KB". A negative size ends here too, whatever its magnitude.
    if (bytes < kb) {
        return fixed(bytes) + QStringLiteral(" B");
    }
    if (bytes < mb) {
        return fixed(bytes / kb) + QStringLiteral(" KB");
    }
    if (bytes < gb) {
        return fixed(bytes / mb) + QStringLiteral(" MB");
    }
    // Also a value that is not a number: no comparison above held for it.
    return fixed(bytes / gb) + QStringLiteral(" GB");
}

QString formatDurationToTime(std::chrono::seconds duration)
{
    const std::int64_t s = duration.count();
    // Two is the least width, not a limit, and hours do not wrap at 24: 90061 seconds give
    // "25:01:01".
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(s / 3600) + QLatin1Char(':') + two((s / 60) % 60) + QLatin1Char(':') + two(s % 60);
}

QString toCapitalized(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    // Upper-cases the first UTF-16 unit and leaves the rest as it is, without lower-casing it.
    return text.left(1).toUpper() + text.mid(1);
}

QString getConnectionText(UiInstance& instance, bool secure, bool direct, const QString& streamType)
{
    const char* key = secure ? (direct ? "Direct and encrypted connection" : "Relayed and encrypted connection")
                             : (direct ? "Direct and unencrypted connection" : "Relayed and unencrypted connection");
    QString text = QString::fromStdString(translate(instance, key));
    const QString type = streamType == QLatin1String("Relay") ? QStringLiteral("TCP") : streamType;
    if (!type.isEmpty()) {
        text += QStringLiteral(" (") + type + QLatin1Char(')');
    }
    return text;
}

void updateTextAndPreserveSelection(QLineEdit& field, const QString& text)
{
    // Has to be read before setText, which clears the selection. Even a partial selection becomes
    // one of the whole new text.
    const bool hadSelection = field.hasSelectedText();
    field.setText(text);
    field.deselect();
    if (hadSelection) {
        field.setSelection(0, int(text.size()));
    }
}

void onCopyFingerprint(UiInstance& instance, const QString& fingerprint)
{
    // Returning here leaves the clipboard's earlier content in place.
    if (fingerprint.isEmpty()) {
        showToast(instance, translate(instance, "no fingerprints"));
        return;
    }
    clipboard(instance).setText(fingerprint);
    showToast(instance, fingerprint.toStdString() + "\n" + translate(instance, "Copied"));
}

QString decode_http_response(const std::string& body)
{
    // The explicit size keeps text after an embedded null byte.
    return QString::fromUtf8(body.data(), qsizetype(body.size()));
}

std::map<std::string, std::string> getHttpHeaders(UiInstance& instance)
{
    const auto token =
        callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetLocalOption("access_token"); });
    // A failed read and an empty token give the same header, "Bearer " with nothing after it.
    return {{"Authorization", "Bearer " + (token ? token.value() : std::string())}};
}

QStringList getPrinterNames(UiInstance& instance)
{
    const auto names = callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetPrinterNames(); });
    // A failed call becomes the empty text, which the parser answers with no names and no log
    // line.
    return parsePrinterNames(names ? names.value() : std::string(), QString::fromStdString(appName(instance)));
}

QStringList parsePrinterNames(const std::string& json, const QString& appName)
{
    if (json.empty()) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // Collects the first failure of any kind; once it is set, the whole list is dropped, including
    // names already taken.
    QString failure;
    if (error.error != QJsonParseError::NoError) {
        failure = error.errorString();
    } else if (!doc.isArray()) {
        failure = QStringLiteral("not a list");
    }
    QStringList names;
    const QString own = appName + QStringLiteral(" Printer");
    // The array of a document that is not a list is empty, so the loop then does nothing and the
    // failure is reported below.
    for (const auto& entry : doc.array()) {
        if (!failure.isEmpty()) {
            break;
        }
        if (!entry.isString()) {
            failure = QStringLiteral("an entry is not a text");
        } else if (entry.toString() != own) {
            names.push_back(entry.toString());
        }
    }
    if (!failure.isEmpty()) {
        log::warn("printers", ("failed to parse printer names, err: " + failure).toStdString());
        return {};
    }
    return names;
}

} // namespace ui

#include "uri_split.h"

#include <hex_digit.h>

namespace ui {
namespace {

bool isSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool alpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (first) {
        return alpha;
    }
    return alpha || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

// The host of an authority, or none when its port is not all digits.
std::optional<QString> hostOf(const QString& authority)
{
    const auto at = authority.lastIndexOf(u'@');
    QString hostPort = at < 0 ? authority : authority.mid(at + 1);
    QString host = hostPort;
    QString port;
    if (hostPort.startsWith(u'[')) {
        const auto close = hostPort.indexOf(u']');
        if (close < 0) {
            return std::nullopt;
        }
        host = hostPort.left(close + 1);
        const QString rest = hostPort.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) {
                return std::nullopt;
            }
            port = rest.mid(1);
        }
    } else if (const auto colon = hostPort.lastIndexOf(u':'); colon >= 0) {
        host = hostPort.left(colon);
        port = hostPort.mid(colon + 1);
    }
    for (QChar c : port) {
        if (c.unicode() < '0' || c.unicode() > '9') {
            return std::nullopt;
        }
    }
    return host;
}

} // namespace

std::optional<QString> UriParts::queryValue(const QString& name) const
{
    for (const auto& [key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

QString percentDecode(const QString& text, bool plusIsSpace)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%' && i + 2 < in.size() && qel_common::hex_digit_value(in[i + 1]) >= 0 &&
                   qel_common::hex_digit_value(in[i + 2]) >= 0) {
            out += char(qel_common::hex_digit_value(in[i + 1]) * 16 + qel_common::hex_digit_value(in[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);
}

std::optional<UriParts> splitUri(const QString& text)
{
    const auto colon = text.indexOf(u':');
    if (colon <= 0) {
        return std::nullopt;
    }
    UriParts parts;
    parts.scheme = text.left(colon);
    for (qsizetype i = 0; i < parts.scheme.size(); ++i) {
        if (!isSchemeChar(parts.scheme[i], i == 0)) {
            return std::nullopt;
        }
    }
    QString rest = text.mid(colon + 1);
    if (const auto hash = rest.indexOf(u'#'); hash >= 0) {
        rest.truncate(hash);
    }
    QString queryText;
    if (const auto question = rest.indexOf(u'?'); question >= 0) {
        queryText = rest.mid(question + 1);
        rest.truncate(question);
    }
    if (rest.startsWith(QLatin1String("//"))) {
        const auto slash = rest.indexOf(u'/', 2);
        parts.authority = rest.mid(2, slash < 0 ? -1 : slash - 2);
        rest = slash < 0 ? QString() : rest.mid(slash);
        auto host = hostOf(parts.authority);
        if (!host) {
            return std::nullopt;
        }
        parts.host = *host;
    }
    parts.path = rest;
    if (!rest.isEmpty()) {
        parts.segments = rest.split(u'/');
        // "/a/b" has the segments "a" and "b": the empty text before the first slash is none.
        if (rest.startsWith(u'/')) {
            parts.segments.removeFirst();
        }
    }
    for (const auto& pair : queryText.split(u'&', Qt::SkipEmptyParts)) {
        const auto equals = pair.indexOf(u'=');
        parts.query.append({percentDecode(equals < 0 ? pair : pair.left(equals), true),
                            equals < 0 ? QString() : percentDecode(pair.mid(equals + 1), true)});
    }
    return parts;
}

} // namespace ui

#pragma once

// A URI split into its parts as RFC 3986 reads them, with the case of every part kept. Neither
// QUrl nor the WHATWG parser fits links that carry a computer code: both lower-case hosts, and
// both read a host of digits under a special scheme as an IPv4 address.

#include <QList>
#include <QString>

#include <optional>

namespace ui {

struct UriParts
{
    QString scheme;
    // The authority as written ("user@host:port"), and its host without user info and port.
    QString authority;
    QString host;
    QString path;
    // The path split at "/", empty segments included, not decoded.
    QList<QString> segments;
    // The query's parameters in order, percent-decoded, "+" read as a space; a name without "="
    // has an empty value.
    QList<std::pair<QString, QString>> query;

    // The first value of `name`, none when absent.
    std::optional<QString> queryValue(const QString& name) const;
};

// None when the text has no valid scheme or a port that is not all digits.
std::optional<UriParts> splitUri(const QString& text);

// "%XX" to its byte, the bytes read as UTF-8; a "%" without two hex digits stays as written.
QString percentDecode(const QString& text, bool plusIsSpace);

} // namespace ui

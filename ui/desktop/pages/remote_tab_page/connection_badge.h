#pragma once

// The connection badge of a session tab: which picture it shows and what its tooltip says. The
// fingerprint comes from the peer, so the tooltip is always shown as plain text.

#include <connection_type.h>
#include <ui_instance.h>

#include <QPixmap>
#include <QString>

#include <string>

namespace ui {

inline constexpr int kConnectionBadgeSize = 18;

// "N/A" when empty; up to 40 characters (UTF-16 units) on one line. A longer one breaks after
// its first 39 when the 40th is a blank, which the break replaces, else after its first 40, so
// no character is ever dropped.
QString fingerprintTooltipText(const QString& fingerprint);

// "assets/" + secure value ("secure" | "insecure") + direct value ("" | "_relay") + ".svg"; the
// four pictures are Qt resources under these names (":/assets/…").
QString connectionBadgeAsset(const ConnectionType& type);

// `getConnectionText` + "\n" + "Fingerprint" + ":\n" + `fingerprintTooltipText`.
QString connectionBadgeTooltip(UiInstance& instance, const ConnectionType& type, const QString& fingerprint);

// The SVG resource ":/" + `asset`, `size` px square at `ratio` device pixels per pixel.
QPixmap svgPixmap(const QString& asset, int size, qreal ratio);

// `text` as a tooltip shown literally: escaped, its line breaks kept.
QString plainTextTooltip(const QString& text);

} // namespace ui

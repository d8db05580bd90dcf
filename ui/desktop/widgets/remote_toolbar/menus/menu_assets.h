#pragma once

#include <QString>

namespace ui {

// The resource path of one of the menus' SVG icons, by its name without ".svg".
inline QString menuAsset(const char* name)
{
    return QStringLiteral(":/remote_toolbar_menus/") + QString::fromLatin1(name) + QStringLiteral(".svg");
}

} // namespace ui

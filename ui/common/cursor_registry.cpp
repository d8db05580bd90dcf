/*
 * Turns PNG bytes into Qt cursors kept in a map by name, and hands a view the stored cursor or,
 * for a name not in the map, the deferring one.
 */
#include "cursor_registry.h"

#include <QPixmap>

#include <cmath>

namespace ui {

void QtCursorRegistry::registerCursor(const std::string& name, const QByteArray& png, int width, int height,
                                      double hotx, double hoty)
{
    QPixmap pixmap;
    // Bytes that do not decode leave the map alone, so an earlier cursor of that name stays.
    if (!pixmap.loadFromData(png, "PNG")) {
        return;
    }
    // The hot spot is rounded but not scaled, so it has to be in pixels of the given size, not of
    // the picture's own.
    if (pixmap.width() != width || pixmap.height() != height) {
        pixmap = pixmap.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    m_cursors.insert_or_assign(name, QCursor(pixmap, int(std::lround(hotx)), int(std::lround(hoty))));
}

void QtCursorRegistry::deleteCursor(const std::string& name)
{
    m_cursors.erase(name);
}

ViewCursor QtCursorRegistry::cursorFor(const std::string& name) const
{
    auto it = m_cursors.find(name);
    if (it == m_cursors.end()) {
        return deferringCursor();
    }
    return it->second;
}

CursorRegistry& cursorRegistry(UiInstance& instance)
{
    return instance.registry().permanent<CursorRegistry>(
        {}, []() -> std::shared_ptr<CursorRegistry> { return std::make_shared<QtCursorRegistry>(); });
}

} // namespace ui

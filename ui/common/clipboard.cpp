/*
 * Passes text straight to and from the application's clipboard, and creates that implementation on
 * demand in the instance's registry. QtClipboard needs a running QGuiApplication.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ui {

QString QtClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

void QtClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

Clipboard& clipboard(UiInstance& instance)
{
    return instance.registry().permanent<Clipboard>(
        {}, []() -> std::shared_ptr<Clipboard> { return std::make_shared<QtClipboard>(); });
}

} // namespace ui

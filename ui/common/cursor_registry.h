#pragma once

// Native mouse cursors made from PNG pictures, registered by name: the window's custom-cursor
// facility. One per instance; tests register a recording fake before the first use.

#include <ui_instance.h>

#include <QByteArray>
#include <QCursor>

#include <map>
#include <optional>
#include <string>

namespace ui {

// The cursor a view sets; none unsets it, so the enclosing area decides.
using ViewCursor = std::optional<QCursor>;

class CursorRegistry
{
public:
    virtual ~CursorRegistry() = default;
    virtual void registerCursor(const std::string& name, const QByteArray& png, int width, int height, double hotx,
                                double hoty) = 0;
    virtual void deleteCursor(const std::string& name) = 0;
    // The registered cursor of the name; the deferring cursor for an unknown name.
    virtual ViewCursor cursorFor(const std::string& name) const = 0;
    static ViewCursor deferringCursor() { return std::nullopt; }
};

// QCursors from the PNGs, each with its hot spot.
class QtCursorRegistry final : public CursorRegistry
{
public:
    void registerCursor(const std::string& name, const QByteArray& png, int width, int height, double hotx,
                        double hoty) override;
    void deleteCursor(const std::string& name) override;
    ViewCursor cursorFor(const std::string& name) const override;

private:
    std::map<std::string, QCursor> m_cursors;
};

// The instance's registry: a QtCursorRegistry unless one was registered before the first use.
CursorRegistry& cursorRegistry(UiInstance& instance);

} // namespace ui

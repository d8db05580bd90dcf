/*
 * Keeps every registration and deletion in call order for a test to inspect, and beside them the
 * set of names now registered, which decides what a cursor lookup answers.
 */
#pragma once

// A custom-cursor facility that records what was registered and deleted.

#include <cursor_registry.h>

#include <QPixmap>

#include <set>
#include <string>
#include <vector>

namespace ui::testing {

class FakeCursorRegistry final : public CursorRegistry
{
public:
    struct Registration
    {
        std::string name;
        QByteArray png;
        int width = 0;
        int height = 0;
        double hotx = 0;
        double hoty = 0;
    };

    void registerCursor(const std::string& name, const QByteArray& png, int width, int height, double hotx,
                        double hoty) override
    {
        registrations.push_back({name, png, width, height, hotx, hoty});
        live.insert(name);
    }
    void deleteCursor(const std::string& name) override
    {
        deletions.push_back(name);
        live.erase(name);
    }
    // A name never registered, or deleted since, gets the deferring cursor; every live name gets
    // the same cross, whatever its image.
    ViewCursor cursorFor(const std::string& name) const override
    {
        if (!live.contains(name)) {
            return deferringCursor();
        }
        return QCursor(Qt::CrossCursor);
    }

    std::vector<Registration> registrations;
    std::vector<std::string> deletions;
    // Being a set, it drops a name at one deletion even after two registrations.
    std::set<std::string> live;
};

} // namespace ui::testing

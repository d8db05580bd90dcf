/*
 * Renders a widget into a PNG under a screenshots directory that is created on demand.
 */
#include "screenshot.h"

#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace ui::testing {

std::string screenshot(QWidget& widget, const std::string& name)
{
    const char* binary = std::getenv("VARNO_BINARY_DIR");
    const std::filesystem::path dir = std::filesystem::path(binary ? binary : VARNO_BUILD_DIR) / "screenshots";
    // The error is not read: without a usable directory the save below fails, which gives the
    // empty path.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto path = dir / (name + ".png");
    if (!widget.grab().save(QString::fromStdString(path.string()), "PNG")) {
        return {};
    }
    return path.string();
}

} // namespace ui::testing

/*
 * Turns the core's JSON answer into three flags, and the flags back into the text of the
 * installation call. Values count only as JSON texts, so a numeric 0 or 1 leaves its option at the
 * default.
 */
#include "install_options.h"

#include <nlohmann/json.hpp>

namespace ui {
namespace {

bool isText(const nlohmann::ordered_json& object, const char* key, std::string_view text)
{
    auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == text;
}

} // namespace

InstallOptionsRead readInstallOptions(std::string_view json)
{
    InstallOptionsRead read;
    // The final false turns parse exceptions off: broken input comes back as a discarded value.
    const auto object = nlohmann::ordered_json::parse(json, nullptr, false);
    if (object.is_discarded()) {
        read.error = "not JSON";
        return read;
    }
    if (!object.is_object()) {
        // For "[1, 2]" this reads "a JSON array, not an object"; the options keep their defaults.
        read.error = std::string("a JSON ") + object.type_name() + ", not an object";
        return read;
    }
    read.options.startMenu = !isText(object, "STARTMENUSHORTCUTS", "0");
    read.options.desktopIcon = !isText(object, "DESKTOPSHORTCUTS", "0");
    read.options.printer = isText(object, "PRINTER", "1");
    return read;
}

std::string installOptionsText(const InstallOptions& options)
{
    std::string text;
    if (options.startMenu) {
        text += " startmenu";
    }
    if (options.desktopIcon) {
        text += " desktopicon";
    }
    if (options.printer) {
        text += " printer";
    }
    return text;
}

} // namespace ui

#pragma once

// The install page's three options: read from the core's JSON text and written back as the
// options text of the installation call.

#include <string>
#include <string_view>

namespace ui {

struct InstallOptions
{
    bool startMenu = true;
    bool desktopIcon = true;
    bool printer = false;

    bool operator==(const InstallOptions&) const = default;
};

struct InstallOptionsRead
{
    InstallOptions options;
    // Why the text was read as an empty object; empty when it was one.
    std::string error;
};

// "STARTMENUSHORTCUTS" and "DESKTOPSHORTCUTS" are on unless "0", "PRINTER" only when "1"; a text
// that is no JSON object reads as {}.
InstallOptionsRead readInstallOptions(std::string_view json);

// " startmenu", " desktopicon", " printer" for the options that are on, in that order, each with
// its leading space: empty, or beginning with a space.
std::string installOptionsText(const InstallOptions& options);

} // namespace ui

#pragma once

// What a UI instance shows: the window kind of a session window (its index is the launch JSON
// "type") and the kind of the whole instance.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

// Append only, never renumber: the index is the launch JSON "type" and names go into option keys.
enum class WindowType
{
    Main = 0,
    RemoteDesktop = 1,
    FileTransfer = 2,
    ViewCamera = 3,
    PortForward = 4,
    Terminal = 5,
    Unknown = 6,
};

enum class DesktopType
{
    main,
    remote,
    fileTransfer,
    viewCamera,
    portForward,
    terminal,
    cm,
};

// 0 to 5 give their kind; anything else is Unknown.
inline WindowType windowTypeFromIndex(long long index)
{
    return index >= 0 && index <= 5 ? WindowType(int(index)) : WindowType::Unknown;
}

inline std::string_view windowTypeName(WindowType type)
{
    switch (type) {
    case WindowType::Main:
        return "Main";
    case WindowType::RemoteDesktop:
        return "RemoteDesktop";
    case WindowType::FileTransfer:
        return "FileTransfer";
    case WindowType::ViewCamera:
        return "ViewCamera";
    case WindowType::PortForward:
        return "PortForward";
    case WindowType::Terminal:
        return "Terminal";
    case WindowType::Unknown:
        return "Unknown";
    }
    return "Unknown";
}

// "WindowType.Terminal": the text form of the enum.
inline std::string windowTypeText(WindowType type)
{
    return "WindowType." + std::string(windowTypeName(type));
}

inline std::string_view desktopTypeName(DesktopType type)
{
    switch (type) {
    case DesktopType::main:
        return "main";
    case DesktopType::remote:
        return "remote";
    case DesktopType::fileTransfer:
        return "fileTransfer";
    case DesktopType::viewCamera:
        return "viewCamera";
    case DesktopType::portForward:
        return "portForward";
    case DesktopType::terminal:
        return "terminal";
    case DesktopType::cm:
        return "cm";
    }
    return "main";
}

} // namespace ui

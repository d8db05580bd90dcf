#pragma once

// The rules of the connection manager's cards, apart from their widgets: which permission tiles a
// client gets and how they look, which panel and buttons it shows, the header's lines, the
// avatar a peer may hand us, the click-time rule and the window clip's radius.

#include <client.h>

#include <QColor>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::cm {

// The accent of these windows, and its meanings: primary buttons and granted permissions.
inline constexpr QRgb kAccent = 0xFF2F628C;

// An action goes through only when the core's click time lies more than this before the press
// (T − C > 120: exactly 120 drops it). The check waits as long before asking.
inline constexpr std::int64_t kClickCheckMs = 120;
bool clickAccepted(std::int64_t pressMs, double clickTimeMs);

struct PermissionTile
{
    const char* label; // translated
    const char* key;   // the client's flag and cmSwitchPermission's name
    char32_t icon;
};
// Camera clients get audio and recording; the others six, with privacy mode as the seventh
// when the core supports an implementation of it.
std::vector<PermissionTile> permissionTiles(ClientType type, bool privacyModeSupported);
// The core's list of privacy-mode implementations as text: anything but "[]" counts as some.
bool privacyModeSupported(std::string_view implementations);
bool permissionFlag(const Client& client, std::string_view key);
void setPermissionFlag(Client& client, std::string_view key, bool on);

// Accent when granted and changeable here, the accent at 60 % when granted but fixed, grey when
// refused.
QColor tileColor(bool granted, bool changeable);
// "label: ON" or "label: OFF"; only the label is translated.
QString permissionTooltip(const QString& label, bool on);

enum class PanelKind
{
    unauthorized,
    authorized,
    disconnected,
};
PanelKind panelKind(const Client& client);

enum class CmAction
{
    acceptAndElevate,
    accept,
    cancel,
    audioInput,
    stopVoiceCall,
    acceptVoiceCall,
    dismissVoiceCall,
    switchSides,
    elevate,
    disconnect,
    close,
};

enum class ButtonLook
{
    accent,
    green,
    red,
    purple,
    redAccent,
    outlined, // transparent with a grey border
};

struct CmButtonSpec
{
    const char* objectName;
    const char* text; // translated
    char32_t icon;    // 0: none
    ButtonLook look;
    const char* tooltip = nullptr; // a translation key
};
const CmButtonSpec& buttonSpec(CmAction action);
QColor buttonColor(ButtonLook look);

// Elevation is offered while the core can elevate, the server model shows it and the client
// controls the desktop.
bool elevateReady(bool canElevate, bool showElevation, ClientType type);
// The panel's rows from top to bottom, each a row of buttons.
std::vector<std::vector<CmAction>> panelRows(const Client& client, bool elevateReady, bool acceptShown);

// The board is left out for sessions without permissions here and for ended ones.
bool showsPermissionBoard(const Client& client);
// The chat (or, for file transfer, file log) button of an authorised desktop, file or camera client.
bool showsSideButton(const Client& client);

// The header's lines under the name and id: a text and whether it is translated.
std::vector<std::pair<std::string, bool>> headerKindLines(const Client& client);

// Only an image inside the record is shown: fetching an address a peer chose would let any peer
// make this computer contact it.
bool isInlineAvatar(std::string_view avatar);
// The name's first grapheme, "?" for an empty name.
QString nameInitial(const QString& name);

// Half the shorter side at most, so a small card keeps a round, not a broken, outline.
double clipRadius(double radius, double width, double height);

} // namespace ui::cm

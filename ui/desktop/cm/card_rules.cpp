/*
 * Holds the decisions behind the connection cards as functions of their arguments, without widgets
 * or stored state: which permission tiles, buttons and header lines a client gets, in what
 * colours, and whether a click counts. Permissions are addressed by string keys that link a tile
 * to a flag of the client. Panels are built in two steps: panelRows chooses actions from the
 * client's state, and buttonSpec and buttonColor give each action its look.
 */
#include "card_rules.h"

#include <icon_set.h>

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ui::cm {

bool clickAccepted(std::int64_t pressMs, double clickTimeMs)
{
    // The comparison is strict: a press exactly kClickCheckMs after the click time is refused.
    return double(pressMs) - clickTimeMs > double(kClickCheckMs);
}

std::vector<PermissionTile> permissionTiles(ClientType type, bool privacyModeSupported)
{
    const PermissionTile audio{"Enable audio", "audio", icons::kCmAudio};
    const PermissionTile recording{"Enable recording session", "recording", icons::kCmRecording};
    // A camera client gets these two tiles only, whether or not privacy mode is supported.
    if (type == ClientType::camera) {
        return {audio, recording};
    }
    std::vector<PermissionTile> tiles = {
        {"Enable keyboard/mouse", "keyboard", icons::kCmKeyboard},
        {"Enable clipboard", "clipboard", icons::kCmClipboard},
        audio,
        {"Enable file copy and paste", "file", icons::kCmFileCopy},
        {"Enable remote restart", "restart", icons::kCmRestart},
        recording,
    };
    if (privacyModeSupported) {
        tiles.push_back({"Enable privacy mode", "privacy_mode", icons::kVisibilityOff});
    }
    return tiles;
}

bool privacyModeSupported(std::string_view implementations)
{
    // A plain text comparison with an empty JSON list; the string is not parsed.
    return implementations != "[]";
}

namespace {

// One key table serves reading and writing: a const client yields pointers to const bool, a
// mutable one pointers that can be set. An unknown key yields null, which permissionFlag reads as
// off and setPermissionFlag ignores.
template <class C>
auto* flagOf(C& client, std::string_view key)
{
    using Flag = std::conditional_t<std::is_const_v<C>, const bool, bool>;
    // These keys must match the ones in permissionTiles; a tile whose key is absent here would
    // show as off and could not be switched on.
    const std::pair<std::string_view, Flag*> flags[] = {
        {"keyboard", &client.keyboard},
        {"clipboard", &client.clipboard},
        {"audio", &client.audio},
        {"file", &client.file},
        {"restart", &client.restart},
        {"recording", &client.recording},
        {"privacy_mode", &client.privacyMode},
    };
    for (const auto& [name, flag] : flags) {
        if (name == key) {
            return flag;
        }
    }
    return static_cast<Flag*>(nullptr);
}

} // namespace

bool permissionFlag(const Client& client, std::string_view key)
{
    const bool* flag = flagOf(client, key);
    return flag && *flag;
}

void setPermissionFlag(Client& client, std::string_view key, bool on)
{
    if (bool* flag = flagOf(client, key)) {
        *flag = on;
    }
}

QColor tileColor(bool granted, bool changeable)
{
    // Grey wins over the fading: a permission that is not granted looks the same whether it can be
    // changed or not.
    if (!granted) {
        return QColor::fromRgba(0xFF9E9E9E);
    }
    QColor color = QColor::fromRgba(kAccent);
    if (!changeable) {
        color.setAlphaF(0.6f);
    }
    return color;
}

QString permissionTooltip(const QString& label, bool on)
{
    return label + QStringLiteral(": ") + (on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

PanelKind panelKind(const Client& client)
{
    // Checked first, so a client that ended before it was authorised still gets the unauthorised
    // panel.
    if (!client.authorized) {
        return PanelKind::unauthorized;
    }
    return client.disconnected ? PanelKind::disconnected : PanelKind::authorized;
}

const CmButtonSpec& buttonSpec(CmAction action)
{
    // The action's numeric value is the index, so the rows must stand in the order of the CmAction
    // enumerators, and a new action needs its row at the matching place.
    static const CmButtonSpec kSpecs[] = {
        {"acceptAndElevateButton", "Accept and Elevate", icons::kCmElevate, ButtonLook::green,
         "accept_and_elevate_btn_tooltip"},
        {"acceptButton", "Accept", 0, ButtonLook::accent},
        {"cancelButton", "Cancel", 0, ButtonLook::outlined},
        {"audioInputButton", "Audio input", icons::kCmVoiceCall, ButtonLook::accent},
        {"stopVoiceCallButton", "Stop voice call", icons::kCmCallEnd, ButtonLook::red},
        {"acceptVoiceCallButton", "Accept", icons::kCmVoiceCall, ButtonLook::accent},
        {"dismissVoiceCallButton", "Dismiss", icons::kCmDismissCall, ButtonLook::red},
        {"switchSidesButton", "Switch Sides", icons::kCmSwitchSides, ButtonLook::purple},
        {"elevateButton", "Elevate", icons::kCmElevate, ButtonLook::accent},
        {"disconnectButton", "Disconnect", icons::kCmDisconnect, ButtonLook::redAccent},
        {"closeButton", "Close", 0, ButtonLook::accent},
    };
    return kSpecs[static_cast<int>(action)];
}

QColor buttonColor(ButtonLook look)
{
    switch (look) {
    case ButtonLook::accent:
        return QColor::fromRgba(kAccent);
    case ButtonLook::green:
        return QColor::fromRgba(0xFF4CAF50);
    case ButtonLook::red:
        return QColor::fromRgba(0xFFF44336);
    case ButtonLook::purple:
        return QColor::fromRgba(0xFF9C27B0);
    case ButtonLook::redAccent:
        return QColor::fromRgba(0xFFFF5252);
    // Listed without a default, so a compiler that checks enum switches can point out a look added
    // without a colour.
    case ButtonLook::outlined:
        break;
    }
    return Qt::transparent;
}

bool elevateReady(bool canElevate, bool showElevation, ClientType type)
{
    return canElevate && showElevation && type == ClientType::remote;
}

// Each inner vector is one row of buttons, from top to bottom. An authorised client in a voice
// call with elevateReady gets audio input beside stop, then elevate, then disconnect. Every panel
// ends with a way out: cancel, close or disconnect.
std::vector<std::vector<CmAction>> panelRows(const Client& client, bool elevateReady, bool acceptShown)
{
    std::vector<std::vector<CmAction>> rows;
    switch (panelKind(client)) {
    case PanelKind::unauthorized: {
        // Needs both flags, since this button also accepts: with accept hidden, cancel is all that
        // remains.
        if (elevateReady && acceptShown) {
            rows.push_back({CmAction::acceptAndElevate});
        }
        std::vector<CmAction> row;
        if (acceptShown) {
            row.push_back(CmAction::accept);
        }
        row.push_back(CmAction::cancel);
        rows.push_back(std::move(row));
        break;
    }
    case PanelKind::disconnected:
        rows.push_back({CmAction::close});
        break;
    case PanelKind::authorized:
        if (client.inVoiceCall) {
            rows.push_back({CmAction::audioInput, CmAction::stopVoiceCall});
        }
        if (client.incomingVoiceCall) {
            rows.push_back({CmAction::acceptVoiceCall, CmAction::dismissVoiceCall});
        }
        if (client.fromSwitch) {
            rows.push_back({CmAction::switchSides});
        }
        if (elevateReady) {
            rows.push_back({CmAction::elevate});
        }
        rows.push_back({CmAction::disconnect});
        break;
    }
    return rows;
}

bool showsPermissionBoard(const Client& client)
{
    const ClientType type = client.type();
    // Authorisation is not asked for, so a remote or camera client has the board while it still
    // waits.
    return !client.disconnected && type != ClientType::file && type != ClientType::portForward &&
           type != ClientType::terminal;
}

bool showsSideButton(const Client& client)
{
    const ClientType type = client.type();
    // Does not look at disconnected, so an authorised client keeps the button after its connection
    // has ended.
    return client.authorized && (type == ClientType::remote || type == ClientType::file || type == ClientType::camera);
}

// The flag beside each text is true for the fixed phrases and false for the line that contains the
// client's own port-forward text.
std::vector<std::pair<std::string, bool>> headerKindLines(const Client& client)
{
    std::vector<std::pair<std::string, bool>> lines;
    switch (client.type()) {
    case ClientType::terminal:
        lines.emplace_back("Terminal", true);
        break;
    case ClientType::file:
        lines.emplace_back("Transfer file", true);
        break;
    case ClientType::camera:
        lines.emplace_back("View camera", true);
        break;
    case ClientType::remote:
    case ClientType::portForward:
        break;
    }
    // Depends on the text and not on the type, so it can follow a kind line from the switch.
    if (!client.portForward.empty()) {
        lines.emplace_back("Port Forward: " + client.portForward, false);
    }
    return lines;
}

bool isInlineAvatar(std::string_view avatar)
{
    return avatar.starts_with("data:image/");
}

QString nameInitial(const QString& name)
{
    if (name.isEmpty()) {
        return QStringLiteral("?");
    }
    // Cutting by grapheme keeps a letter with its combining accent, or an emoji's surrogate pair,
    // whole; taking one QChar would split them.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    // toNextBoundary returns -1 when it finds no boundary; one code unit is taken then.
    return name.left(end > 0 ? end : 1);
}

double clipRadius(double radius, double width, double height)
{
    // A corner cannot be rounder than half the shorter side: a radius of 28 on 100 by 40 becomes
    // 20.
    return std::min(radius, std::min(width, height) / 2);
}

} // namespace ui::cm

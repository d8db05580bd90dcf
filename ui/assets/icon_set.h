#pragma once

// The icon glyphs the App draws and the styles it draws them in. The build reads this file:
// it cuts the icon font down to these code points and makes one static font per style, so a
// glyph or style the App starts using is added here first.

namespace ui::icons {

struct IconStyle
{
    int weight;
    int fill;
};

// icon-styles: {weight, fill}
inline constexpr IconStyle kStyles[] = {{300, 0}, {300, 1}};

// Message-box icons.
inline constexpr char32_t kError = 0xF8B6;
inline constexpr char32_t kSuccess = 0xF0BE;
inline constexpr char32_t kWaiting = 0xEA5B;
inline constexpr char32_t kElevation = 0xEF3D;
inline constexpr char32_t kInfo = 0xE88E;

// Dialogs, fields and banners.
inline constexpr char32_t kClose = 0xE5CD;
inline constexpr char32_t kDelete = 0xE92E;
inline constexpr char32_t kLock = 0xE897;

// Server, security and address-book dialogs.
inline constexpr char32_t kContentPaste = 0xE14F;
inline constexpr char32_t kContentCopy = 0xE14D;
inline constexpr char32_t kAddressBook = 0xE0E0;
inline constexpr char32_t kKey = 0xE73C;

// Shown and hidden passwords.
inline constexpr char32_t kVisibility = 0xE8F4;
inline constexpr char32_t kVisibilityOff = 0xE8F5;

// Tab bars: the hidden-tab drop-down, the Home tab and remote-desktop tabs.
inline constexpr char32_t kArrowDropDown = 0xE5C5;
inline constexpr char32_t kHome = 0xE88A;
inline constexpr char32_t kDesktopWindows = 0xE30C;

// The home page's panels, rows, tiles and title actions.
inline constexpr char32_t kAdd = 0xE145;
inline constexpr char32_t kPerson = 0xE7FD;
inline constexpr char32_t kSettings = 0xE8B8;
inline constexpr char32_t kLink = 0xE157;
inline constexpr char32_t kEdit = 0xE3C9;
inline constexpr char32_t kDevices = 0xE1B1;

// File transfer: the dialogs' warning and new-folder icons, the panes' rows and tool buttons.
inline constexpr char32_t kWarning = 0xE002;
inline constexpr char32_t kCreateNewFolder = 0xE2CC;
inline constexpr char32_t kFolder = 0xE2C7;
inline constexpr char32_t kDescription = 0xE873;
inline constexpr char32_t kArrowBack = 0xE5C4;
inline constexpr char32_t kArrowForward = 0xE5C8;
inline constexpr char32_t kArrowUpward = 0xE5D8;
inline constexpr char32_t kArrowDownward = 0xE5DB;
inline constexpr char32_t kChevronRight = 0xE5CC;
inline constexpr char32_t kRefresh = 0xE5D5;
inline constexpr char32_t kSearch = 0xE8B6;
inline constexpr char32_t kMoreHoriz = 0xE5D3;
inline constexpr char32_t kComputer = 0xE30A;

// Sign-in fields: the e-mail address (the name takes kPerson).
inline constexpr char32_t kMail = 0xE158;

// The terminal window: its tabs' icon (the copy icon of its clipboard notice is kContentCopy).
inline constexpr char32_t kTerminal = 0xEB8E;

// The camera window: its tabs' icon.
inline constexpr char32_t kVideocam = 0xE04B;

// The connection manager's cards: permission tiles, panel buttons, the approval and ended-session
// icons (kVisibilityOff is the privacy-mode tile; kCmCallEnd also marks an ended session).
inline constexpr char32_t kCmAudio = 0xE050;
inline constexpr char32_t kCmRecording = 0xE04B;
inline constexpr char32_t kCmKeyboard = 0xE312;
inline constexpr char32_t kCmClipboard = 0xE85D;
inline constexpr char32_t kCmFileCopy = 0xE9FC;
inline constexpr char32_t kCmRestart = 0xF053;
inline constexpr char32_t kCmElevate = 0xE32A;
inline constexpr char32_t kCmVoiceCall = 0xF0D4;
inline constexpr char32_t kCmCallEnd = 0xF0BC;
inline constexpr char32_t kCmDismissCall = 0xE9CC;
inline constexpr char32_t kCmSwitchSides = 0xE15E;
inline constexpr char32_t kCmDisconnect = 0xE16F;
inline constexpr char32_t kCmWantsControl = 0xE0E2;
// The connection manager's transfer log: a rename (kDelete and kCreateNewFolder serve the others).
inline constexpr char32_t kCmRename = 0xE9A1;
// Chat: the send button (the panel's close takes kClose).
inline constexpr char32_t kSend = 0xE163;
// The settings page's sections (outlined, filled while selected; General is kSettings, Account
// kPerson, About kInfo, Security kLock).
inline constexpr char32_t kSettingsNetwork = 0xEB2F;
inline constexpr char32_t kSettingsDisplay = 0xE30B;
inline constexpr char32_t kSettingsPrinter = 0xE8AD;
// The peer views' empty lists.
inline constexpr char32_t kSentimentDissatisfied = 0xE811;
// The address-book tab: the permission row (kVisibility, kEdit and kPerson too) and the tag
// header's more-button.
inline constexpr char32_t kCloudOff = 0xE2C1;
inline constexpr char32_t kSecurity = 0xE32A;
inline constexpr char32_t kMoreVert = 0xE5D4;
// The remote toolbar's collapse bar: the drag grips, full screen and the collapse arrows
// (kChevronRight is the fourth).
inline constexpr char32_t kDragIndicator = 0xE945;
inline constexpr char32_t kDragHandle = 0xE25D;
inline constexpr char32_t kFullscreen = 0xE5D0;
inline constexpr char32_t kFullscreenExit = 0xE5D1;
inline constexpr char32_t kExpandLess = 0xE5CE;
inline constexpr char32_t kExpandMore = 0xE5CF;
inline constexpr char32_t kChevronLeft = 0xE5CB;
// Session overlays: the chat window's title and the mobile bar's hide button (kExpandMore, above;
// back, home and recent apps are kArrowBack, kHome and kMoreHoriz).
inline constexpr char32_t kChatBubbleOutline = 0xE0CB;
// The port-forward window's tabs.
inline constexpr char32_t kPortForward = 0xF57A;

} // namespace ui::icons

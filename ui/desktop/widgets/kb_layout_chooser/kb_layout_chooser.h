#pragma once

// The dialog in which the user says whether the local keyboard is an ISO one. It matters only
// for a "Mac OS" peer seen from a Windows or Linux computer; this product runs on macOS, so no
// peer needs it, the chooser never opens by itself and the keyboard menu offers no entry. The
// dialog itself is whole, and opens when called with a platform name.

#include <dialog_manager.h>
#include <rx.h>

#include <QWidget>

#include <functional>
#include <string>

namespace ui {

class UiInstance;

inline constexpr const char* kKbLayoutIso = "ISO";
inline constexpr const char* kKbLayoutNotIso = "Not ISO";

// The stored local keyboard layout type of this instance: "ISO", "Not ISO", or anything else
// while not chosen.
Rx<std::string>& kbLayoutType(UiInstance& instance);

// The local platform the chooser would name for this peer: "" for every peer on this product.
std::string getLocalPlatformForKBLayoutType(const std::string& peerPlatform);

// The stored type is one of the two: the chooser need not ask.
bool kbLayoutTypeChosen(const std::string& type);

// When the first image of a session arrived: opens the chooser unless no local platform needs
// it or a type is stored. True when it opened.
bool showKBLayoutTypeChooserIfNeeded(UiInstance& instance, const std::string& peerPlatform,
                                     OverlayDialogManager& dialogs);
void showKBLayoutTypeChooser(UiInstance& instance, const std::string& localPlatform, OverlayDialogManager& dialogs);

// The two panels, "ISO" and "Not ISO", each a picture and a radio row; pressing either selects
// its type through `select`, whose answer true makes it the chosen one.
class KBLayoutTypeChooser : public QWidget
{
public:
    using Select = std::function<void(const std::string& type, std::function<void(bool)> done)>;

    static constexpr int kWidth = 360;
    static constexpr int kHeight = 200;
    static constexpr int kPanelWidth = 176;
    static constexpr int kDividerWidth = 8;

    KBLayoutTypeChooser(Rx<std::string>& type, Select select, QWidget* parent = nullptr);
};

} // namespace ui

#pragma once

// The file-transfer window's root view: one tab per peer, each a FileManagerPage, in the tabbed
// frame. It starts from the window's launch parameters; further peers arrive as the call
// "new_file_transfer". The title follows the selected tab, and the window closes with its last
// tab; the window's close button asks first when several tabs are open.

#include <peer_tab_window.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui::ft {

struct FileManagerPageArgs;

// The page arguments of launch parameters or of a "new_file_transfer" argument: none unless it is
// a JSON object with a text "id"; absent optional keys are empty and false.
std::optional<FileManagerPageArgs> fileTransferArgs(const nlohmann::ordered_json& params);

class DesktopFileTransferScreen : public PeerTabWindow
{
    Q_OBJECT

public:
    // `reload` rebuilds the window's view tree (the call "rebuild").
    DesktopFileTransferScreen(UiInstance& instance, const nlohmann::ordered_json& params, std::function<void()> reload,
                              QWidget* parent = nullptr);

    // Adds the peer's tab, or selects it when it exists.
    void addTab(const FileManagerPageArgs& args);
    // Asks first when several tabs are open (and "enable-confirm-closing-tabs" holds), or shows
    // the last tab's audit dialog.
    Task<bool> handleWindowCloseButton() override;

private:
    bool openFromCall(const nlohmann::ordered_json& params) override;
};

} // namespace ui::ft

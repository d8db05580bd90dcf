#pragma once

// The file-transfer window's root view: one tab per peer, each a FileManagerPage, in the tabbed
// frame. It starts from the window's launch parameters; further peers arrive as the call
// "new_file_transfer". The title follows the selected tab, and the window closes with its last
// tab; the window's close button asks first when several tabs are open.

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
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

class DesktopFileTransferScreen : public QWidget
{
    Q_OBJECT

public:
    // `reload` rebuilds the window's view tree (the call "rebuild").
    DesktopFileTransferScreen(UiInstance& instance, const nlohmann::ordered_json& params, std::function<void()> reload,
                              QWidget* parent = nullptr);
    ~DesktopFileTransferScreen() override;

    int windowId() const { return m_windowId; }
    DesktopTabController& tabController() { return *m_controller; }
    DesktopTab* frame() const { return m_frame; }

    // Adds the peer's tab, or selects it when it exists.
    void addTab(const FileManagerPageArgs& args);
    // The window's close button: false keeps the window.
    Task<bool> handleWindowCloseButton();

private:
    // False for a call whose arguments are refused.
    bool onMethod(const std::string& method, const nlohmann::ordered_json& argument);

    UiInstance& m_instance;
    std::function<void()> m_reload;
    int m_windowId;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
};

} // namespace ui::ft

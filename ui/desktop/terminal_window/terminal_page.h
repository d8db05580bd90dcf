#pragma once

// The content of one terminal tab: it holds the peer's shared session root, makes and registers
// the tab's terminal model, shows the view inside its pointer layer, pads the view so whole rows
// fill the height, takes the keyboard when its tab is selected (never before the view had a
// size), and copies or pastes on a right-click. The tab frame keeps it while other tabs show;
// deleting it unregisters and disposes the model and releases the session root. GUI thread.

#include <desktop_tab_controller.h>
#include <ffi.h>
#include <frame_notifier.h>
#include <tab_audit_dialog.h>
#include <terminal_model.h>
#include <terminal_mouse_interaction.h>
#include <ui_instance.h>

#include <QMarginsF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// 5 px left and right; the height's leftover below whole rows split above and below. The default
// 5, 2, 5, 2 without a usable height, line height or row.
QMarginsF calculateTerminalPadding(double height, std::optional<double> lineHeight);

struct TerminalPageOptions
{
    std::string id;
    std::optional<std::string> password;
    DesktopTabController* tabController = nullptr;
    std::optional<bool> forceRelay;
    std::optional<bool> isSharedPassword;
    std::optional<std::string> connToken;
    // Only when the window can ask the user about a blocked write.
    std::function<void(const QString&)> onClipboardWriteBlocked;
    std::function<void(const QString&)> onClipboardWriteSucceeded;
    std::int32_t terminalId = 0;
    std::string tabKey;
};

class TerminalConnectionManager;

class TerminalPage : public QWidget, public SessionRootPage
{
    Q_OBJECT

public:
    TerminalPage(UiInstance& instance, TerminalPageOptions options, QWidget* parent = nullptr);
    ~TerminalPage() override;

    const TerminalPageOptions& options() const { return m_options; }
    // The session root the page holds (the tab-close audit reads it from any session page).
    const std::shared_ptr<FFI>& ffi() const { return m_ffi; }
    std::shared_ptr<FFI> sessionRoot() const override { return m_ffi; }
    TerminalModel& model() const { return *m_model; }
    // Keeps the model for a clean-up that runs on after the page is gone.
    std::shared_ptr<TerminalModel> sharedModel() const { return m_model; }
    TerminalMouseInteraction& interaction() const { return *m_interaction; }
    bool focusAllowed() const { return m_focusAllowed; }
    // The padding the view has now.
    QMarginsF padding() const { return m_padding; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Frames of the view, which is made after the model that needs them.
    class ViewFrames final : public terminal::FrameNotifier
    {
    public:
        void afterNextFrame(std::function<void()> callback) override;
        void requestFrame() override;
        QPointer<TerminalView> view;
    };

    void afterNextTurn(std::function<void()> work);
    void firstFrame();
    void updatePadding();
    void requestFocusIfSelected();
    bool isSelectedTab() const;
    void onSecondaryTapDown();

    UiInstance& m_instance;
    TerminalPageOptions m_options;
    DesktopTabController& m_tabController;
    std::shared_ptr<TerminalConnectionManager> m_connections;
    std::shared_ptr<FFI> m_ffi;
    ViewFrames m_frames;
    std::shared_ptr<TerminalModel> m_model;
    TerminalMouseInteraction* m_interaction = nullptr;
    std::optional<double> m_lineHeight;
    QMarginsF m_padding;
    QMargins m_appliedPadding;
    bool m_focusAllowed = false;
    QMetaObject::Connection m_tabStateSubscription;
};

} // namespace ui

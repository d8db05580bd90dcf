#pragma once

// The UI side of one remote terminal: owns the emulator, asks the core to open, resize and close
// the remote terminal, turns the peer's "terminal_response" events into emulator output and sends
// what the user types. Input is held until the peer reports the terminal open; output is held
// (at most kHeldOutputUnits UTF-16 units) until the view has a real size and drew a frame.
// GUI thread of the terminal window.

#include "terminal_event_fields.h"

#include <frame_notifier.h>
#include <rx.h>
#include <tarnwick_terminal.h>
#include <task.h>
#include <terminal_controller.h>

#include <QString>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class FFI;

class TerminalModel : public TerminalResponseHandler
{
public:
    static constexpr int kHeldOutputUnits = 8192;
    static constexpr std::int64_t kOpenTimeoutMs = 5000;
    static constexpr std::int64_t kCloseTimeoutMs = 3000;

    // The window's clipboard writer; `frames` tells when the view drew (it outlives the model).
    TerminalModel(FFI& sessionRoot, std::int64_t terminalId, terminal::FrameNotifier& frames,
                  terminal::TarnwickTerminal::ClipboardWriter clipboardWriter);
    ~TerminalModel() override;
    TerminalModel(const TerminalModel&) = delete;
    TerminalModel& operator=(const TerminalModel&) = delete;

    const std::string peerId;
    FFI& sessionRoot;
    const std::int64_t terminalId;

    terminal::TarnwickTerminal& terminal() { return m_terminal; }
    terminal::TerminalController& terminalController() { return m_controller; }
    bool opened() const { return m_opened; }
    bool viewReady() const { return m_viewReady; }
    int heldOutputLength() const { return m_pendingOutputLength; }
    // Told after the terminal opened, after it closed and after closeTerminal.
    RxBase changes;

    std::function<bool()> isCtrlActive;
    std::function<void()> onCtrlUsed;
    std::function<bool()> isAltActive;
    std::function<void()> onAltUsed;
    std::function<void(int, int, int, int)> onResize;
    std::function<void()> onTerminalClosed;
    std::function<void(const QString&)> onClipboardWriteBlocked;
    std::function<void(const QString&)> onClipboardWriteSucceeded;

    Task<void> openTerminal(bool force = false);
    Task<void> closeTerminal();
    void handleTerminalResponse(const nlohmann::ordered_json& event) override;
    Task<void> pasteText(QString text);
    // After each peer information of the session: dismisses its dialogs and opens again.
    void onReady() override;
    void dispose() override;

    static std::int64_t getTerminalIdFromEvt(const nlohmann::ordered_json& e) { return ui::getTerminalIdFromEvt(e); }
    static std::int64_t getExitCodeFromEvt(const nlohmann::ordered_json& e) { return ui::getExitCodeFromEvt(e); }
    static bool getSuccessFromEvt(const nlohmann::ordered_json& e) { return ui::getSuccessFromEvt(e); }

private:
    void handleOpened(const nlohmann::ordered_json& event);
    void handleData(const nlohmann::ordered_json& event);
    void writeToTerminal(const QString& text, bool suppressTerminalOutput = false);
    void writeTerminalChunk(const QString& text, bool suppress);
    void scheduleMarkViewReady();
    void markViewReady();
    void flushOutputBuffer();
    void handleResize(int columns, int rows, int cellWidth, int cellHeight);
    void handleInput(std::string_view bytes);
    Task<void> sendInputPayload(QString payload);
    Task<void> send(const QString& payload, const char* failure);
    Task<void> processBufferedInput();
    Task<void> resizeRemote(int rows, int columns);
    void restoreSessions(const nlohmann::ordered_json& ids);
    terminal::TerminalClipboardWritePermission clipboardPermission();
    void notifyListeners();

    terminal::FrameNotifier& m_frames;
    terminal::TarnwickTerminal m_terminal;
    terminal::TerminalController m_controller{m_terminal};
    bool m_opened = false;
    bool m_disposed = false;
    // Held input is being handed over: new input queues behind it.
    bool m_flushing = false;
    std::deque<QString> m_pendingInput;
    std::vector<QString> m_pendingOutput;
    std::vector<bool> m_pendingOutputSuppress;
    int m_pendingOutputLength = 0;
    bool m_viewReady = false;
    bool m_viewReadyScheduled = false;
    bool m_suppressingOutput = false;
    bool m_suppressNextData = false;
    // One decoder for the whole stream: a character cut between two events completes.
    QStringDecoder m_utf8{QStringConverter::Utf8};
    // Frame callbacks may come after the model is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TaskSet m_tasks;
};

} // namespace ui

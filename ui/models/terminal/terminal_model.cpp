/*
 * Carries terminal traffic between the peer, the emulator and the core. Peer events enter at
 * handleTerminalResponse, become UTF-16 text and pass through writeToTerminal, which holds them
 * until markViewReady releases them in order. Keystrokes come back through the emulator's output
 * callback into handleInput and sendInputPayload, which sends or queues them depending on whether
 * the peer has reported the terminal open. Calls to the core run as coroutines, so the flags for
 * opened, flushing and disposed are what keep the order right across suspensions. dispose cuts the
 * callbacks and empties the queues; the destructor runs it too.
 */
#include "terminal_model.h"

#include "ffi.h"
#include "input/terminal_input.h"

#include <dialog_manager.h>
#include <platform_ffi.h>
#include <ui_log.h>
#include <window_calls.h>
#include <with_timeout.h>

#include <sodium.h>

#include <limits>

namespace ui {

namespace {

constexpr std::string_view kLog = "ui::terminal";
constexpr const char* kClipboardOption = "allow-terminal-clipboard-write";

// Strict padded standard base64, no whitespace; none when the text is not that.
std::optional<QByteArray> decodeBase64(const std::string& text)
{
    // The buffer is sized from above: each full group of 4 characters gives at most 3 bytes, and 3
    // more cover a partial group. For "aGk=" that is 4 / 4 * 3 + 3 = 6 bytes, of which 2 are used,
    // and the resize below cuts the rest.
    QByteArray bytes(qsizetype(text.size() / 4 * 3 + 3), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With an end pointer passed, libsodium stops at the first character it can't use and still
    // reports success. Comparing that pointer with the end of the text is what refuses trailing
    // characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(bytes.size()), text.data(),
                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(qsizetype(length));
    return bytes;
}

std::string errorText(const bridge::BridgeError& error)
{
    return error.message;
}

} // namespace

// The clipboard callbacks are looked up when the emulator calls, not copied here, so the owner can
// set them after construction and dispose can clear them.
TerminalModel::TerminalModel(FFI& root, std::int64_t id, terminal::FrameNotifier& frames,
                             terminal::TarnwickTerminal::ClipboardWriter clipboardWriter)
    : peerId(root.id)
    , sessionRoot(root)
    , terminalId(id)
    , m_frames(frames)
    , m_terminal([this] { return clipboardPermission(); },
                 [this](const QString& text) {
                     if (onClipboardWriteBlocked) {
                         onClipboardWriteBlocked(text);
                     }
                 },
                 [this](const QString& text) {
                     if (onClipboardWriteSucceeded) {
                         onClipboardWriteSucceeded(text);
                     }
                 },
                 std::move(clipboardWriter))
{
    // Everything the emulator emits arrives here, typed keys and its own replies alike. The flag
    // is raised by writeTerminalChunk while replayed output is written, and what comes out in that
    // time is dropped.
    m_terminal.onOutput = [this](std::string_view bytes) {
        if (!m_suppressingOutput) {
            handleInput(bytes);
        }
    };
    m_terminal.onResize = [this](int columns, int rows, int w, int h) { handleResize(columns, rows, w, h); };
    // Without a view there is no pointer: wheel reports use the event's own cell.
    m_terminal.setMouseHandler(std::make_shared<terminal::WheelButtonFixMouseHandler>());
}

TerminalModel::~TerminalModel()
{
    // dispose empties the callbacks first; the shared flag then turns false, so a frame callback
    // that still gets hold of it returns before it touches the model.
    dispose();
    *m_alive = false;
}

terminal::TerminalClipboardWritePermission TerminalModel::clipboardPermission()
{
    // The option stays empty when there is no core or the core reports an error, and the decision
    // is then made with that.
    std::string option;
    if (auto* core = platformFFI(sessionRoot.instance).core()) {
        if (auto value = core->mainGetLocalOption(kClipboardOption)) {
            option = std::move(value).value();
        }
    }
    // A session without a "clipboard" entry counts as allowed; only an entry that is false denies
    // it. Whether a blocked-write callback is set is passed on as well, so the answer can change
    // while the model lives.
    const auto granted = sessionRoot.permissions.find("clipboard");
    const bool clipboardAllowed = granted == sessionRoot.permissions.end() || granted->second;
    return terminal::terminalClipboardWritePermission(option, bool(onClipboardWriteBlocked), clipboardAllowed);
}

void TerminalModel::notifyListeners()
{
    if (!m_disposed) {
        Q_EMIT changes.changed();
    }
}

// Asks the core to open the terminal but does not set m_opened: that happens in handleOpened, when
// the peer's "opened" event reports success. Without force, a terminal that is already open is
// left alone.
Task<void> TerminalModel::openTerminal(bool force)
{
    if (m_opened && !force) {
        co_return;
    }
    // Before the first layout the emulator may have no size, so a missing dimension falls back to
    // 24 rows or 80 columns, each on its own.
    const int rows = m_terminal.height() < 1 ? 24 : m_terminal.height();
    const int columns = m_terminal.width() < 1 ? 80 : m_terminal.width();
    log::info(kLog, "[TerminalModel] Opening terminal " + std::to_string(terminalId) +
                        ", sessionId: " + sessionRoot.sessionId.toString() + ", size: " + std::to_string(columns) +
                        "x" + std::to_string(rows));
    auto* core = platformFFI(sessionRoot.instance).core();
    if (core == nullptr) {
        log::warn(kLog, "[TerminalModel] Error calling sessionOpenTerminal: " + coreUnavailable().message);
        co_return;
    }
    auto started = core->sessionOpenTerminal(sessionRoot.sessionId, std::int32_t(terminalId), std::uint32_t(rows),
                                             std::uint32_t(columns));
    if (!started) {
        log::warn(kLog, "[TerminalModel] Error calling sessionOpenTerminal: " + errorText(started.error()));
        co_return;
    }
    auto outcome = co_await withTimeout(sessionRoot.instance.scheduler(), std::move(started).value(), kOpenTimeoutMs,
                                        "sessionOpenTerminal timed out after 5 seconds");
    if (outcome) {
        log::info(kLog, "[TerminalModel] sessionOpenTerminal called successfully");
        co_return;
    }
    log::warn(kLog, "[TerminalModel] Error calling sessionOpenTerminal: " + errorText(outcome.error()));
    // Only a timeout is shown to the user in the terminal; the other failures of this call go to
    // the log alone.
    if (outcome.error().code == kTimeout) {
        writeToTerminal("Failed to open terminal: Connection timeout\r\n");
    }
}

// Does nothing unless the terminal is open. A missing core, a refused call and a failed or late
// answer all end in the same place, where only the log line differs.
Task<void> TerminalModel::closeTerminal()
{
    if (!m_opened) {
        co_return;
    }
    auto* core = platformFFI(sessionRoot.instance).core();
    std::optional<bridge::BridgeError> failure;
    if (core == nullptr) {
        failure = bridge::bridgeFailure(coreUnavailable().message);
    } else if (auto started = core->sessionCloseTerminal(sessionRoot.sessionId, std::int32_t(terminalId)); !started) {
        failure = started.error();
    } else {
        auto outcome = co_await withTimeout(sessionRoot.instance.scheduler(), std::move(started).value(),
                                            kCloseTimeoutMs, "sessionCloseTerminal timed out after 3 seconds");
        if (!outcome) {
            failure = outcome.error();
        }
    }
    if (failure) {
        log::warn(kLog, "[TerminalModel] Error calling sessionCloseTerminal: " + errorText(*failure));
    } else {
        log::info(kLog, "[TerminalModel] sessionCloseTerminal called successfully");
    }
    // Cleared whether or not the core succeeded, so the model counts as closed even after a
    // timeout. Listeners are told afterwards and therefore read the new state.
    m_opened = false;
    notifyListeners();
}

void TerminalModel::onReady()
{
    if (m_disposed) {
        return;
    }
    sessionRoot.dialogManager().dismissAll();
    // Passing m_opened as force makes an already open terminal open again; one that is not open
    // passes the guard in openTerminal without it.
    m_tasks.spawn(openTerminal(m_opened), "reopening a terminal");
}

// Entry point for peer events. Events for another terminal id are ignored, and so is a type that
// matches none of the branches. The id reader falls back to 0, so an event with an unreadable id
// is compared as terminal 0.
void TerminalModel::handleTerminalResponse(const nlohmann::ordered_json& event)
{
    if (m_disposed || !event.is_object()) {
        return;
    }
    const auto type = event.find("type");
    const std::string kind = type != event.end() && type->is_string() ? type->get<std::string>() : std::string();
    const std::int64_t id = getTerminalIdFromEvt(event);
    if (id != terminalId) {
        log::debug(kLog, "[TerminalModel] Ignoring event for terminal " + std::to_string(id) + " (not mine)");
        return;
    }
    if (kind == "opened") {
        handleOpened(event);
    } else if (kind == "data") {
        handleData(event);
    } else if (kind == "closed") {
        // The exit line is written first, then the state changes, then listeners and
        // onTerminalClosed run, so both see the terminal as closed.
        writeToTerminal("\r\nTerminal closed with exit code: " + QString::number(getExitCodeFromEvt(event)) + "\r\n");
        m_opened = false;
        notifyListeners();
        if (onTerminalClosed) {
            onTerminalClosed();
        }
    } else if (kind == "error") {
        // An error event only prints its message; m_opened keeps its value.
        const auto message = event.find("message");
        const QString text = message != event.end() && message->is_string()
                                 ? QString::fromStdString(message->get<std::string>())
                                 : QStringLiteral("Unknown error");
        writeToTerminal("\r\nTerminal error: " + text + "\r\n");
    }
}

// Handles the peer's answer to an open request. On failure it prints the message and leaves the
// state as it was. On success it marks the terminal open, hands over held input and passes on the
// peer's other persistent sessions.
void TerminalModel::handleOpened(const nlohmann::ordered_json& event)
{
    const bool success = getSuccessFromEvt(event);
    const auto messageField = event.find("message");
    const std::string message = messageField != event.end() ? terminalEventText(*messageField) : std::string();
    const auto service = event.find("service_id");
    log::info(kLog, std::string("[TerminalModel] Terminal opened response: success=") + (success ? "true" : "false") +
                        ", message=" + message +
                        ", service_id=" + (service != event.end() ? terminalEventText(*service) : "null"));
    if (!success) {
        writeToTerminal("Failed to open terminal: " + QString::fromStdString(message) + "\r\n");
        return;
    }
    m_opened = true;
    const auto replay = event.find("replay_terminal_output");
    // Assigned on each successful open, so a mark left over from an earlier open does not carry
    // on. Either a true boolean field or this exact message text announces that the next data
    // event is a replay.
    m_suppressNextData = (replay != event.end() && replay->is_boolean() && replay->get<bool>()) ||
                         message == "Reconnected to existing terminal with pending output";
    // The size may already be known when the peer answers, in which case no further resize need
    // come to start the frame wait.
    if (!m_viewReady && m_terminal.width() > 0 && m_terminal.height() > 0) {
        scheduleMarkViewReady();
    }
    // The lambda captures nothing and takes the model as a parameter: a coroutine frame keeps its
    // parameters, while captures would die with the temporary lambda. Listeners are told after the
    // hand-over loop returns.
    m_tasks.spawn(
        [](TerminalModel* self) -> Task<void> {
            co_await self->processBufferedInput();
            self->notifyListeners();
        }(this),
        "handing over held terminal input");
    if (const auto sessions = event.find("persistent_sessions"); sessions != event.end() && sessions->is_array()) {
        restoreSessions(*sessions);
    }
}

// Collects the peer's sessions that have no model here yet and asks the terminal window to restore
// them. Members that are not integers are skipped silently, out-of-range ids with a warning.
void TerminalModel::restoreSessions(const nlohmann::ordered_json& ids)
{
    nlohmann::ordered_json restore = nlohmann::ordered_json::array();
    for (const auto& member : ids) {
        if (!member.is_number_integer()) {
            continue;
        }
        // Accepts 1 to 2147483647. Unsigned values are compared as unsigned first, since one above
        // the signed 64-bit range would turn negative when read as signed. An unsigned 0 passes
        // this test and is caught by the one below it.
        const bool inRange =
            member.is_number_unsigned()
                ? member.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                : member.get<std::int64_t>() >= 1 &&
                      member.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
        if (!inRange || member.get<std::int64_t>() < 1) {
            log::warn(kLog, "[TerminalModel] Skipping persistent session id out of range: " + member.dump());
            continue;
        }
        if (!sessionRoot.hasTerminalModel(member.get<std::int64_t>())) {
            restore.push_back(member.get<std::int64_t>());
        }
    }
    const auto windowId = sessionRoot.instance.windowId;
    // Without a window id there is nobody to ask, and an empty list needs no call.
    if (restore.empty() || !windowId) {
        return;
    }
    nlohmann::ordered_json argument;
    argument["peer_id"] = peerId;
    argument["persistent_sessions"] = std::move(restore);
    // Not awaited: the terminal window opens tabs for them.
    (void)callWindow(sessionRoot.instance, *windowId, "restore_terminal_sessions", argument);
}

void TerminalModel::handleData(const nlohmann::ordered_json& event)
{
    const auto data = event.find("data");
    if (data == event.end()) {
        return;
    }
    // The mark is used up by the first event that has a "data" field, even if its content is then
    // rejected. An event without the field leaves it in place.
    const bool suppress = std::exchange(m_suppressNextData, false);
    QString text;
    if (data->is_string()) {
        const std::string received = data->get<std::string>();
        // Text that is not strict base64 is shown as it stands and bypasses the stream decoder, so
        // it does not disturb a character the decoder is still waiting to complete.
        if (auto bytes = decodeBase64(received)) {
            text = m_utf8.decode(*bytes);
        } else {
            text = QString::fromStdString(received);
        }
    } else if (data->is_array()) {
        QByteArray bytes;
        bytes.reserve(qsizetype(data->size()));
        for (const auto& member : *data) {
            // One bad member drops the whole event, before any of its bytes reach the decoder. An
            // unsigned value too large for the signed type reads as negative here and is refused
            // as well.
            if (!member.is_number_integer() || member.get<std::int64_t>() < 0 || member.get<std::int64_t>() > 255) {
                log::warn(kLog, "[TerminalModel] Failed to process terminal data: not a byte value: " + member.dump());
                return;
            }
            bytes.push_back(char(member.get<std::int64_t>()));
        }
        text = m_utf8.decode(bytes);
    } else {
        log::warn(kLog, "[TerminalModel] Unknown data type: " + terminalEventTypeName(*data));
        return;
    }
    writeToTerminal(text, suppress);
}

// Writes straight through once the view is ready. Until then chunks and their suppress flags are
// kept in two lists that must stay the same length, with m_pendingOutputLength as the sum of the
// chunk sizes in UTF-16 units.
void TerminalModel::writeToTerminal(const QString& text, bool suppressTerminalOutput)
{
    if (m_viewReady) {
        writeTerminalChunk(text, suppressTerminalOutput);
        return;
    }
    // A chunk that fills the limit by itself replaces everything held, and only its last 8192
    // units stay.
    if (text.size() >= kHeldOutputUnits) {
        QString tail = text.right(kHeldOutputUnits);
        // No half character: a tail that starts inside a surrogate pair loses that unit too.
        if (tail.front().isLowSurrogate()) {
            tail.remove(0, 1);
        }
        m_pendingOutput.assign(1, tail);
        m_pendingOutputSuppress.assign(1, suppressTerminalOutput);
        m_pendingOutputLength = int(tail.size());
        return;
    }
    m_pendingOutput.push_back(text);
    m_pendingOutputSuppress.push_back(suppressTerminalOutput);
    m_pendingOutputLength += int(text.size());
    // Whole chunks are dropped from the oldest on. Holding 5000 units and adding 4000 makes 9000,
    // above 8192, so the first chunk goes and 4000 remain. The newest chunk is kept in any case,
    // being shorter than the limit here.
    while (m_pendingOutputLength > kHeldOutputUnits && m_pendingOutput.size() >= 2) {
        m_pendingOutputLength -= int(m_pendingOutput.front().size());
        m_pendingOutput.erase(m_pendingOutput.begin());
        m_pendingOutputSuppress.erase(m_pendingOutputSuppress.begin());
    }
}

void TerminalModel::writeTerminalChunk(const QString& text, bool suppress)
{
    const QByteArray bytes = text.toUtf8();
    if (!suppress) {
        m_terminal.write(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        return;
    }
    // The emulator's answers to replayed output (status queries, say) are not the user's input.
    const bool before = std::exchange(m_suppressingOutput, true);
    // Suppression covers only what the emulator emits during this call. The previous value is put
    // back afterwards, so a nested write does not end the suppression of an outer one.
    m_terminal.write(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    m_suppressingOutput = before;
}

// Waits for one frame before output is released. The scheduled flag keeps repeated resizes from
// queuing several callbacks.
void TerminalModel::scheduleMarkViewReady()
{
    if (m_disposed || m_viewReady || m_viewReadyScheduled) {
        return;
    }
    m_viewReadyScheduled = true;
    m_frames.afterNextFrame([this, alive = std::weak_ptr<bool>(m_alive)] {
        const auto live = alive.lock();
        if (!live || !*live) {
            return;
        }
        m_viewReadyScheduled = false;
        // Checked again because the model may have been disposed or the size lost since
        // scheduling. If so, the cleared flag lets a later resize schedule anew.
        if (!m_disposed && !m_viewReady && m_terminal.width() > 0 && m_terminal.height() > 0) {
            markViewReady();
        }
    });
    m_frames.requestFrame();
}

void TerminalModel::markViewReady()
{
    if (m_viewReady) {
        return;
    }
    // Set before the flush, so text written while the held chunks are replayed goes directly to
    // the emulator instead of into the lists being emptied.
    m_viewReady = true;
    flushOutputBuffer();
}

void TerminalModel::flushOutputBuffer()
{
    if (m_pendingOutput.empty()) {
        return;
    }
    log::info(kLog, "[TerminalModel] Flushing " + std::to_string(m_pendingOutputLength) + " buffered chars (" +
                        std::to_string(m_pendingOutput.size()) + " chunks)");
    // Both lists are moved out and the count reset before the first write, so the loop works on
    // its own copies. The same index pairs a chunk with its flag.
    auto chunks = std::exchange(m_pendingOutput, {});
    auto flags = std::exchange(m_pendingOutputSuppress, {});
    m_pendingOutputLength = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        writeTerminalChunk(chunks[k], flags[k]);
    }
}

// Called by the emulator with columns first, while resizeRemote takes rows first. A size with any
// part below 1 is logged and goes no further. The remote side is told only while the terminal is
// open.
void TerminalModel::handleResize(int columns, int rows, int cellWidth, int cellHeight)
{
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows) +
                             " (pixel: " + std::to_string(cellWidth) + "x" + std::to_string(cellHeight) + ")";
    if (columns < 1 || rows < 1 || cellWidth < 1 || cellHeight < 1) {
        log::warn(kLog, "[TerminalModel] Invalid terminal dimensions: " + size);
        return;
    }
    log::debug(kLog, "[TerminalModel] Terminal resized to " + size);
    if (onResize) {
        onResize(columns, rows, cellWidth, cellHeight);
    }
    if (!m_viewReady) {
        scheduleMarkViewReady();
    }
    if (m_opened) {
        m_tasks.spawn(resizeRemote(rows, columns), "resizing a remote terminal");
    }
}

Task<void> TerminalModel::resizeRemote(int rows, int columns)
{
    auto result = co_await callCore(sessionRoot.instance, [&](bridge::TarnwickImpl& core) {
        return core.sessionResizeTerminal(sessionRoot.sessionId, std::int32_t(terminalId), std::uint32_t(rows),
                                          std::uint32_t(columns));
    });
    if (!result) {
        log::warn(kLog, "[TerminalModel] Error resizing terminal: " + result.error().message);
    }
}

// Turns what the emulator emitted into a payload for the peer. The modifier states are read once,
// before the callbacks that may change them, and the payload is built from those readings.
void TerminalModel::handleInput(std::string_view bytes)
{
    if (m_disposed) {
        return;
    }
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const bool ctrl = isCtrlActive && isCtrlActive();
    const bool alt = isAltActive && isAltActive();
    const bool printable = (ctrl || alt) && shouldApplyTerminalInputModifiers(text);
    const QString payload =
        prepareTerminalInputPayload(text, alt, m_terminal.modes().bracketedPaste, ctrl, TerminalInputSource::keyboard);
    // The owner hears that Ctrl or Alt was used only when the text is one that modifiers apply to,
    // so other input does not count as a use.
    if (printable && ctrl && onCtrlUsed) {
        onCtrlUsed();
    }
    if (printable && alt && onAltUsed) {
        onAltUsed();
    }
    m_tasks.spawn(sendInputPayload(payload), "sending terminal input");
}

// A paste does not go through handleInput: Ctrl and Alt are passed as off and their callbacks are
// not run. Bracketed paste follows the emulator's current mode.
Task<void> TerminalModel::pasteText(QString text)
{
    co_await sendInputPayload(
        prepareTerminalInputPayload(text, false, m_terminal.modes().bracketedPaste, false, TerminalInputSource::paste));
}

// Sends at once when the terminal is open and no hand-over is running, and queues otherwise. The
// payload is taken by value because the coroutine can suspend after its caller has gone.
Task<void> TerminalModel::sendInputPayload(QString payload)
{
    if (m_disposed) {
        co_return;
    }
    if (m_opened && !m_flushing) {
        co_await send(payload, "[TerminalModel] Error sending terminal input: ");
        co_return;
    }
    if (!m_opened) {
        log::debug(kLog, "[TerminalModel] Terminal not opened yet, buffering input");
    }
    // While the held input is handed over, new input waits behind it, so nothing overtakes.
    m_pendingInput.push_back(std::move(payload));
}

// The reference stays valid because both callers await this call and keep the text in their own
// frames. A failure is logged and the text is not queued again.
Task<void> TerminalModel::send(const QString& payload, const char* failure)
{
    const std::string data = payload.toStdString();
    auto result = co_await callCore(sessionRoot.instance, [&](bridge::TarnwickImpl& core) {
        return core.sessionSendTerminalInput(sessionRoot.sessionId, std::int32_t(terminalId), data);
    });
    if (!result) {
        log::warn(kLog, failure + result.error().message);
    }
}

// Sends the held input one item at a time, each awaited before the next. With "a" and "b" held and
// "c" typed while "a" is under way, "c" joins the queue and the order stays a, b, c. A second call
// during a run returns at once.
Task<void> TerminalModel::processBufferedInput()
{
    if (m_flushing) {
        co_return;
    }
    m_flushing = true;
    // The queue is looked at afresh after each send, which picks up input added meanwhile and
    // stops the loop once dispose has run.
    while (!m_pendingInput.empty() && !m_disposed) {
        const QString item = std::move(m_pendingInput.front());
        m_pendingInput.pop_front();
        co_await send(item, "[TerminalModel] Error sending buffered input: ");
    }
    m_flushing = false;
}

// Ends the model's local work without asking the core to close the remote terminal. The flag is
// set first, so the guards in the other methods already hold while the callbacks, queues and
// listeners are cleared.
void TerminalModel::dispose()
{
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    m_terminal.onOutput = nullptr;
    m_terminal.onResize = nullptr;
    isCtrlActive = nullptr;
    onCtrlUsed = nullptr;
    isAltActive = nullptr;
    onAltUsed = nullptr;
    onResize = nullptr;
    onTerminalClosed = nullptr;
    onClipboardWriteBlocked = nullptr;
    onClipboardWriteSucceeded = nullptr;
    m_pendingInput.clear();
    m_pendingOutput.clear();
    m_pendingOutputSuppress.clear();
    m_pendingOutputLength = 0;
    m_viewReadyScheduled = false;
    m_suppressNextData = false;
    changes.disconnect();
}

} // namespace ui

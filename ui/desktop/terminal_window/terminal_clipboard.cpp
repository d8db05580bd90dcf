/*
 * Writes terminal text to the clipboard and trusts only what it reads back. The plain writer and
 * the one-time copy end in the same check, so both fail alike.
 */
#include "terminal_clipboard.h"

#include <clipboard.h>
#include <ui_log.h>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::terminal_window";

} // namespace

Task<bool> writeTerminalClipboardPlatform(UiInstance& instance, QString text)
{
    auto& board = clipboard(instance);
    std::string failure;
    if (!board.trySetText(text)) {
        // Tested before the general mismatch, which would also catch an empty result, so that the
        // log can tell the two apart.
        failure = "the clipboard refused the text";
    } else if (const QString back = board.text(); back.isEmpty() && !text.isEmpty()) {
        failure = "the clipboard is empty after the write";
    } else if (back != text) {
        failure = "the clipboard holds another text after the write";
    }
    if (!failure.empty()) {
        log::warn(kLogTarget, "[Terminal] Failed to write clipboard: " + failure);
        co_return false;
    }
    co_return true;
}

std::function<Task<bool>(QString)> terminalClipboardWriter(UiInstance& instance)
{
    // The instance is held by reference, so it must outlive the writer.
    return [&instance](QString text) { return writeTerminalClipboardPlatform(instance, std::move(text)); };
}

Task<bool> completeTerminalClipboardWrite(UiInstance& instance, std::function<bool()> canWrite, QString text,
                                          std::function<Task<void>()> afterWrite)
{
    // Text and callbacks are taken by value, so they stay alive in the coroutine while it waits.
    if (!canWrite()) {
        co_return false;
    }
    const bool written = co_await writeTerminalClipboardPlatform(instance, std::move(text));
    if (!written) {
        co_return false;
    }
    if (afterWrite) {
        co_await afterWrite();
    }
    co_return true;
}

} // namespace ui

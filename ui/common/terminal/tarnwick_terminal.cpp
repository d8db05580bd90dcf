/*
 * Turns OSC 52 strings into clipboard writes and ignores other private codes. A request must pass
 * checks on its form, the permission and the selection before its payload is decoded to text. The
 * text then goes to the blocked callback if permission is unconfigured, or to a spawned
 * writeClipboard() task. That task reports success, or falls back on the same blocked callback.
 */
#include "tarnwick_terminal.h"

#include "terminal_limits.h"

#include <ui_log.h>

#include <QStringDecoder>

#include <sodium.h>

#include <regex>

namespace ui::terminal {

namespace {

constexpr std::string_view kLog = "ui::terminal";

// c: clipboard, p: primary, q: secondary, s: select buffer, 0-7: cut buffers.
bool isSelection(std::string_view text)
{
    // Built once, on first use. An empty selection matches too and is later treated as the
    // clipboard.
    static const std::regex pattern("^[cpqs0-7]*$");
    return std::regex_match(text.begin(), text.end(), pattern);
}

} // namespace

// Each callback may be empty: no permission callback means denied, and no writer means the write
// failed.
TarnwickTerminal::TarnwickTerminal(PermissionCallback clipboardPermission, TextCallback onClipboardWriteBlocked,
                                   TextCallback onClipboardWriteSucceeded, ClipboardWriter clipboardWriter)
    : m_clipboardPermission(std::move(clipboardPermission))
    , m_onClipboardWriteBlocked(std::move(onClipboardWriteBlocked))
    , m_onClipboardWriteSucceeded(std::move(onClipboardWriteSucceeded))
    , m_clipboardWriter(std::move(clipboardWriter))
{}

void TarnwickTerminal::handleOversizedOsc52()
{
    log::info(kLog, "[TarnwickTerminal] Rejected oversized OSC 52 payload");
}

void TarnwickTerminal::handlePrivateOsc(std::string_view code, const std::vector<std::string_view>& params)
{
    if (code != "52") {
        return;
    }
    // Exactly a selection and a payload: "52;c;YQ==" gives two parameters, while a further ";"
    // gives three and is refused.
    if (params.size() != 2 || !isSelection(params.front())) {
        log::info(kLog, "[TarnwickTerminal] Rejected malformed OSC 52 command");
        return;
    }
    const std::string_view selection = params.front();
    const std::string_view payload = params.back();
    // Refused before the permission is asked, so permission to write never lets a program read the
    // clipboard.
    if (payload == "?") {
        log::info(kLog, "[TarnwickTerminal] Rejected OSC 52 clipboard query");
        return;
    }
    const auto permission = m_clipboardPermission ? m_clipboardPermission() : TerminalClipboardWritePermission::denied;
    if (permission == TerminalClipboardWritePermission::denied) {
        log::info(kLog, "[TarnwickTerminal] Rejected unauthorized OSC 52 write");
        return;
    }
    // "p" alone is ignored, while "pc" goes on to the clipboard and only logs that the rest is not
    // supported.
    if (!selection.empty() && selection.find('c') == std::string_view::npos) {
        log::info(kLog, "[TarnwickTerminal] Ignored unsupported OSC 52 selection");
        return;
    }
    if (selection.find_first_not_of('c') != std::string_view::npos) {
        log::info(kLog, "[TarnwickTerminal] Ignored unsupported OSC 52 selections");
    }
    // Decoded before the consent branch, so the blocked callback too only gets text that passed
    // the checks.
    auto text = decodeClipboardPayload(payload);
    if (!text) {
        return;
    }
    if (permission == TerminalClipboardWritePermission::unconfigured) {
        log::info(kLog, "[TarnwickTerminal] Blocked OSC 52 write pending consent");
        if (m_onClipboardWriteBlocked) {
            m_onClipboardWriteBlocked(*text);
        }
        return;
    }
    // The text moves into the task, which may run on after the views in `params` are gone.
    m_writes.spawn(writeClipboard(std::move(*text)), "OSC 52 clipboard write");
}

std::optional<QString> TarnwickTerminal::decodeClipboardPayload(std::string_view payload)
{
    if (payload.size() > kOsc52MaxPayload) {
        log::info(kLog, "[TarnwickTerminal] Rejected oversized OSC 52 payload");
        return std::nullopt;
    }
    // Four characters give three bytes, and the extra 3 cover a remainder: "YQ==" gets 6 bytes and
    // uses 1.
    std::string bytes(payload.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium reports success even if it stopped at a foreign character, so
    // the end must be checked as well. No characters are skipped, so a line break makes the
    // payload malformed.
    const bool decoded =
        sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(), payload.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
        end == payload.data() + payload.size();
    if (decoded && length > kOsc52MaxDecoded) {
        log::info(kLog, "[TarnwickTerminal] Rejected oversized OSC 52 payload");
        return std::nullopt;
    }
    if (decoded) {
        // Cuts off the unused zero bytes, which would otherwise become part of the text.
        bytes.resize(length);
        // The flag keeps a leading byte order mark in the text instead of dropping it.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (!utf8.hasError()) {
            return text;
        }
    }
    log::info(kLog, "[TarnwickTerminal] Rejected malformed OSC 52 payload");
    return std::nullopt;
}

// `text` is taken by value because it is used again after the co_await, when the caller may be
// gone.
Task<void> TarnwickTerminal::writeClipboard(QString text)
{
    const bool written = m_clipboardWriter ? co_await m_clipboardWriter(text) : false;
    if (written) {
        if (m_onClipboardWriteSucceeded) {
            m_onClipboardWriteSucceeded(text);
        }
        co_return;
    }
    log::info(kLog, "[TarnwickTerminal] OSC 52 clipboard write requires interaction");
    if (m_onClipboardWriteBlocked) {
        m_onClipboardWriteBlocked(text);
    }
}

void TarnwickTerminal::eraseScrollbackOnly()
{
    // Keeps the newest screenRows() lines: of 100 lines with 24 rows, the oldest 76 go. Without
    // the check a negative difference would become a huge count.
    if (lineCount() > screenRows()) {
        removeOldestLines(std::size_t(lineCount() - screenRows()));
    }
}

} // namespace ui::terminal

/*
 * Reads a box type into a set of switches, translates a box text in pieces, and splits a text into
 * plain pieces and web links. The functions keep no state between calls and take any bytes.
 * contentSpans walks the text once, asking linkAt at each position outside a link, and derives the
 * opened address with withoutTrailingPunctuation.
 */
#include "msgbox_text.h"

#include <icon_set.h>

namespace ui {
namespace {

bool contains(std::string_view text, std::string_view word)
{
    return text.find(word) != std::string_view::npos;
}

// The whitespace of the link pattern's \s.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Length of a link starting at `at` ("http://" or "https://" and at least one non-space), or 0.
std::size_t linkAt(std::string_view text, std::size_t at)
{
    // `at` must not lie beyond the end, or substr throws; contentSpans calls with positions inside
    // the text.
    const std::string_view rest = text.substr(at);
    std::size_t scheme = 0;
    if (rest.starts_with("https://")) {
        scheme = 8;
    } else if (rest.starts_with("http://")) {
        scheme = 7;
    } else {
        return 0;
    }
    std::size_t end = scheme;
    while (end < rest.size() && !isSpace(rest[end])) {
        ++end;
    }
    return end > scheme ? end : 0;
}

std::string withoutTrailingPunctuation(std::string_view link)
{
    std::size_t end = link.size();
    while (end > 0 && std::string_view(".,;!?").find(link[end - 1]) != std::string_view::npos) {
        --end;
    }
    return std::string(link.substr(0, end));
}

} // namespace

MsgBoxKind msgBoxKind(std::string_view type)
{
    MsgBoxKind kind;
    kind.insecureConnection = contains(type, "insecure-connection");
    // "connecting" and "success" must match exactly, whereas "nook" counts anywhere:
    // "wait-remote-accept-nook" has no OK, while a type that merely contains "success" keeps it.
    kind.hasOk = !(type == "connecting" || type == "success" || contains(type, "nook"));
    kind.hasCancel = !(contains(type, "error") || contains(type, "nocancel") || type == "restarting");
    kind.hasClose = contains(type, "hasclose");
    kind.custom = contains(type, "custom");
    kind.errorColour = contains(type, "error") || type == "re-input-password";
    // In the table's order; a later match replaces an earlier one.
    if (kind.errorColour) {
        kind.icon = icons::kError;
    }
    if (contains(type, "success")) {
        kind.icon = icons::kSuccess;
    }
    if (type == "wait-uac" || type == "wait-remote-accept-nook") {
        kind.icon = icons::kWaiting;
    }
    if (type == "on-uac" || type == "on-foreground-elevated") {
        kind.icon = icons::kElevation;
    }
    if (contains(type, "info")) {
        kind.icon = icons::kInfo;
    }
    return kind;
}

std::string translateMsgboxText(const std::string& text, const TranslateFn& translate)
{
    constexpr std::string_view kSeparator = ": ";
    if (text.starts_with("Failed") && text.find(kSeparator, 1) != std::string::npos) {
        std::string out;
        // For "Failed to connect: timed out" the separator is found at 17: the first 17 characters
        // are translated, ": " is copied as it is, and the next piece starts at 19. A text ending
        // in the separator leads to a last, empty piece.
        std::size_t start = 0;
        while (true) {
            const auto at = text.find(kSeparator, start);
            out += translate(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
            if (at == std::string::npos) {
                break;
            }
            out += kSeparator;
            start = at + kSeparator.size();
        }
        return out;
    }
    const auto space = text.find(' ');
    // The separating space is put back between the two translations, so an echoing `translate`
    // returns the text unchanged.
    if (space != std::string::npos && text.substr(0, space).ends_with("_tip")) {
        return translate(text.substr(0, space)) + " " + translate(text.substr(space + 1));
    }
    return translate(text);
}

std::vector<ContentSpan> contentSpans(std::string_view text)
{
    std::vector<ContentSpan> spans;
    // Everything before `plainStart` is already in `spans`. It moves only past a link, so the
    // characters in between gather into one plain piece.
    std::size_t plainStart = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = linkAt(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        if (at > plainStart) {
            spans.push_back({std::string(text.substr(plainStart, at - plainStart)), std::nullopt});
        }
        const std::string_view link = text.substr(at, length);
        spans.push_back({std::string(link), withoutTrailingPunctuation(link)});
        at += length;
        plainStart = at;
    }
    // Adds what follows the last link. An empty text gives one empty plain piece, so the result
    // always has at least one element.
    if (plainStart < text.size() || spans.empty()) {
        spans.push_back({std::string(text.substr(plainStart)), std::nullopt});
    }
    return spans;
}

} // namespace ui

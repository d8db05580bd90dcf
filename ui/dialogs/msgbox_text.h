#pragma once

// The text side of message boxes, without widgets: what a box type switches on, how a box text
// is translated piece by piece, and where its web links lie.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What a box type decides; read once from the type's words and exact values.
struct MsgBoxKind
{
    bool insecureConnection = false;
    bool hasOk = true;
    bool hasCancel = true;
    bool hasClose = false;
    // OK without a caller's action only dismisses; otherwise it also closes the session.
    bool custom = false;
    // The icon's code point (the last matching rule wins), none without a match.
    std::optional<char32_t> icon;
    // The icon in the scheme's error colour, else its secondary colour.
    bool errorColour = false;
};
MsgBoxKind msgBoxKind(std::string_view type);

using TranslateFn = std::function<std::string(const std::string&)>;

// A text beginning "Failed" with ": " after its first character is translated piece by piece
// between the separators; a first word ending "_tip" followed by more words is translated apart
// from the rest; anything else whole.
std::string translateMsgboxText(const std::string& text, const TranslateFn& translate);

// A piece of a box text: plain, or a web link with the address it opens (the shown text keeps
// trailing sentence punctuation, the address drops it). The pieces join back to the text.
struct ContentSpan
{
    std::string text;
    std::optional<std::string> url;

    bool operator==(const ContentSpan&) const = default;
};
std::vector<ContentSpan> contentSpans(std::string_view text);

} // namespace ui

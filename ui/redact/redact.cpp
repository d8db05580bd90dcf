#include "redact.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

namespace ui {
namespace {

// Secret wherever they appear in a key.
constexpr std::array<std::string_view, 2> kContainedWords = {"password", "token"};
// Short enough to sit inside ordinary words ("spinner", "typing"): secret only at a part's edge.
constexpr std::array<std::string_view, 1> kEdgeWords = {"pin"};
// Authorization schemes whose credential follows a blank.
constexpr std::array<std::string_view, 2> kAuthSchemes = {"bearer", "basic"};
// Shorter runs of base64 or hex are too common in plain text to hide.
constexpr std::size_t kMinSecretRun = 20;

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAlnum(char c)
{
    return isUpper(c) || isLower(c) || isDigit(c);
}
bool isWordChar(char c)
{
    return isAlnum(c) || c == '_' || c == '-' || c == '.';
}
// Both alphabets, standard and URL-safe; hex is a part of them.
bool isBase64Char(char c)
{
    return isAlnum(c) || c == '+' || c == '/' || c == '_' || c == '-';
}
bool isCredentialChar(char c)
{
    return isAlnum(c) || std::string_view("-._~+/").find(c) != std::string_view::npos;
}
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Calls `part` with each part of a key, split at "_", "-", "." and where the case changes:
// "unlockPIN" gives unlock, PIN; "PINCode" gives PIN, Code. Parts keep their case.
template <class Part>
void forEachKeyPart(std::string_view key, Part part)
{
    std::size_t begin = 0;
    auto flush = [&](std::size_t end) {
        if (end > begin) {
            part(key.substr(begin, end - begin));
        }
    };
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '_' || c == '-' || c == '.') {
            flush(i);
            begin = i + 1;
            continue;
        }
        if (isUpper(c) && i > 0) {
            const char before = key[i - 1];
            const bool acronymEnds = isUpper(before) && i + 1 < key.size() && isLower(key[i + 1]);
            if (isLower(before) || isDigit(before) || acronymEnds) {
                flush(i);
                begin = i;
            }
        }
    }
    flush(key.size());
}

// `word` is lower-case ASCII; the text's letters match it in either case.
bool equalsNoCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((isUpper(c) ? char(c - 'A' + 'a') : c) != word[i]) {
            return false;
        }
    }
    return true;
}

bool containsNoCase(std::string_view text, std::string_view word)
{
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (equalsNoCase(text.substr(i, word.size()), word)) {
            return true;
        }
    }
    return false;
}

bool isAuthScheme(std::string_view word)
{
    const std::string w = lower(word);
    return std::find(kAuthSchemes.begin(), kAuthSchemes.end(), w) != kAuthSchemes.end();
}

// A piece of the text: a word, or what prints as one "***".
struct Span
{
    std::size_t begin;
    std::size_t end;
};

// The next word from `at` on, a run of letters, digits, "_", "-" and "."; it begins at the
// text's end when there is none.
Span nextWord(std::string_view text, std::size_t at)
{
    while (at < text.size() && !isWordChar(text[at])) {
        ++at;
    }
    std::size_t end = at;
    while (end < text.size() && isWordChar(text[end])) {
        ++end;
    }
    return {at, end};
}

std::size_t skipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

// Where a quoted value that starts at `from` ends. A value quoted inside an escaped text (\"...\")
// closes at a quote with as many backslashes before it; a plain one at a quote that no odd run
// of backslashes escapes. A value that never closes runs to the end of the text.
std::size_t quotedEnd(std::string_view text, std::size_t from, char quote, std::size_t escapes)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] != quote) {
            continue;
        }
        std::size_t run = 0;
        while (from + run < i && text[i - 1 - run] == '\\') {
            ++run;
        }
        if (escapes == 0 ? run % 2 == 0 : run == escapes) {
            return i - escapes;
        }
    }
    return text.size();
}

// The value after a secret key that ends at `at`: key=value, key: value, "key":"value" (also
// escaped inside a text). An object or array is left: its members are read on their own.
std::optional<Span> valueAfterKey(std::string_view text, std::size_t at)
{
    std::size_t i = at;
    while (i < text.size() && text[i] == '\\') {
        ++i;
    }
    i = i < text.size() && (text[i] == '"' || text[i] == '\'') ? i + 1 : at;
    i = skipBlanks(text, i);
    if (i >= text.size() || (text[i] != '=' && text[i] != ':')) {
        return std::nullopt;
    }
    i = skipBlanks(text, i + 1);
    std::size_t escapes = 0;
    while (i + escapes < text.size() && text[i + escapes] == '\\') {
        ++escapes;
    }
    if (i + escapes < text.size() && (text[i + escapes] == '"' || text[i + escapes] == '\'')) {
        const std::size_t begin = i + escapes + 1;
        return Span{begin, quotedEnd(text, begin, text[i + escapes], escapes)};
    }
    if (i < text.size() && (text[i] == '{' || text[i] == '[')) {
        return std::nullopt;
    }
    std::size_t end = i;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           std::string_view("&,;\"'}]").find(text[end]) == std::string_view::npos) {
        ++end;
    }
    return Span{i, end};
}

// The credential after an authorization scheme that ends at `at`.
std::optional<Span> credentialAfterScheme(std::string_view text, std::size_t at)
{
    if (at >= text.size() || !isBlank(text[at])) {
        return std::nullopt;
    }
    const std::size_t begin = skipBlanks(text, at);
    std::size_t end = begin;
    while (end < text.size() && isCredentialChar(text[end])) {
        ++end;
    }
    while (end < text.size() && text[end] == '=') {
        ++end;
    }
    return Span{begin, end};
}

// Runs of base64 or hex from `from` on that look like a key or a hash rather than a word.
void maskLongRuns(std::string_view text, std::size_t from, std::vector<Span>& masks)
{
    for (std::size_t i = from; i < text.size();) {
        if (!isBase64Char(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool digit = false;
        bool upper = false;
        bool lowerCase = false;
        for (; end < text.size() && isBase64Char(text[end]); ++end) {
            digit = digit || isDigit(text[end]);
            upper = upper || isUpper(text[end]);
            lowerCase = lowerCase || isLower(text[end]);
        }
        const std::size_t length = end - i;
        while (end < text.size() && text[end] == '=') {
            ++end;
        }
        if (length >= kMinSecretRun && (digit || (upper && lowerCase))) {
            masks.push_back({i, end});
        }
        i = end;
    }
}

// True when a word of the text is a secret key: broken JSON that cannot be redacted member by
// member is hidden whole then.
bool namesSecret(std::string_view text)
{
    for (Span word = nextWord(text, 0); word.begin < text.size(); word = nextWord(text, word.end)) {
        if (isSecretKey(text.substr(word.begin, word.end - word.begin))) {
            return true;
        }
    }
    return false;
}

// Only objects and arrays count as embedded JSON: a plain word or number stays as it is.
bool looksLikeJson(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (text[first] == '{' || text[first] == '[');
}

constexpr auto kReplaceInvalidUtf8 = nlohmann::ordered_json::error_handler_t::replace;

// Printable ASCII without a quote or a backslash: what a JSON dump writes unchanged.
bool printsAsIs(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    });
}

// A text as a JSON dump writes it; the serializer is asked only when something needs escaping.
// Written straight onto the line: the call line's buffer is kept from call to call, so the
// appends mostly find room.
void appendQuoted(std::string& out, std::string_view text)
{
    if (printsAsIs(text)) {
        out += '"';
        out.append(text);
        out += '"';
        return;
    }
    out += nlohmann::ordered_json(std::string(text)).dump(-1, ' ', false, kReplaceInvalidUtf8);
}

template <class Integer>
void appendInteger(std::string& out, Integer value)
{
    // Uninitialised: to_chars writes what is read.
    std::array<char, 24> digits;
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), std::size_t(written.ptr - digits.data()));
}

// A value that is no object, array or JSON text, as a compact dump writes it.
void appendScalar(std::string& out, const nlohmann::ordered_json& value)
{
    using Type = nlohmann::ordered_json::value_t;
    using namespace std::string_view_literals;
    // The type is known in each case: the pointer reads the value with no conversion of its own.
    switch (value.type()) {
    case Type::null:
        out.append("null"sv);
        return;
    case Type::boolean:
        out.append(*value.get_ptr<const bool*>() ? "true"sv : "false"sv);
        return;
    case Type::number_integer:
        appendInteger(out, *value.get_ptr<const std::int64_t*>());
        return;
    case Type::number_unsigned:
        appendInteger(out, *value.get_ptr<const std::uint64_t*>());
        return;
    case Type::string:
        appendQuoted(out, value.get_ref<const std::string&>());
        return;
    default:
        // Floats, binary values: the serializer's own form.
        out += value.dump(-1, ' ', false, kReplaceInvalidUtf8);
        return;
    }
}

// The longest text of a 64-bit integer, sign included.
constexpr std::size_t kIntegerDigits = 20;

// A flat object of plain members (null, booleans, integers, texts that print as they are and
// hold no JSON), as most call arguments are, written in one pass into room made once: the
// string's own appends are calls into the library, one for each piece. False, with nothing
// written, for any other object.
bool appendFlatObject(std::string& out, const nlohmann::ordered_json::object_t& members)
{
    using Type = nlohmann::ordered_json::value_t;
    std::size_t bound = 2;
    for (const auto& [key, member] : members) {
        if (!printsAsIs(key)) {
            return false;
        }
        // The quotes, the colon and the comma; a secret's "***" with its quotes is 5.
        bound += key.size() + 4 + 5;
        switch (member.type()) {
        case Type::null:
        case Type::boolean:
            bound += 5;
            break;
        case Type::number_integer:
        case Type::number_unsigned:
            bound += kIntegerDigits;
            break;
        case Type::string: {
            const auto& text = member.get_ref<const std::string&>();
            if (!printsAsIs(text) || looksLikeJson(text)) {
                return false;
            }
            bound += text.size() + 2;
            break;
        }
        default:
            return false;
        }
    }
    const std::size_t start = out.size();
    out.resize(start + bound);
    char* at = out.data() + start;
    const auto put = [&at](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    char before = '{';
    for (const auto& [key, member] : members) {
        *at++ = before;
        *at++ = '"';
        put(key);
        *at++ = '"';
        *at++ = ':';
        before = ',';
        if (isSecretKey(key)) {
            *at++ = '"';
            put(kRedacted);
            *at++ = '"';
            continue;
        }
        switch (member.type()) {
        case Type::null:
            put("null");
            break;
        case Type::boolean:
            put(*member.get_ptr<const bool*>() ? "true" : "false");
            break;
        case Type::number_integer:
            at = std::to_chars(at, at + kIntegerDigits, *member.get_ptr<const std::int64_t*>()).ptr;
            break;
        case Type::number_unsigned:
            at = std::to_chars(at, at + kIntegerDigits, *member.get_ptr<const std::uint64_t*>()).ptr;
            break;
        default: {
            // A text: the only other kind the bound let through.
            const auto& text = member.get_ref<const std::string&>();
            *at++ = '"';
            put(text);
            *at++ = '"';
            break;
        }
        }
    }
    if (members.empty()) {
        *at++ = '{';
    }
    *at++ = '}';
    out.resize(std::size_t(at - out.data()));
    return true;
}

} // namespace

bool isSecretKey(std::string_view key)
{
    // Asked of every member of every logged argument: no allocation. "pin" is the shortest word.
    if (key.size() < kEdgeWords[0].size()) {
        return false;
    }
    for (const auto word : kContainedWords) {
        if (containsNoCase(key, word)) {
            return true;
        }
    }
    bool secret = false;
    forEachKeyPart(key, [&secret](std::string_view part) {
        for (const auto word : kEdgeWords) {
            if (part.size() >= word.size() && (equalsNoCase(part.substr(0, word.size()), word) ||
                                               equalsNoCase(part.substr(part.size() - word.size()), word))) {
                secret = true;
            }
        }
    });
    return secret;
}

std::string redactText(std::string_view text)
{
    std::vector<Span> masks;
    std::optional<std::size_t> afterFirstSecret;
    std::size_t at = 0;
    for (Span word = nextWord(text, at); word.begin < text.size(); word = nextWord(text, at)) {
        const auto name = text.substr(word.begin, word.end - word.begin);
        at = word.end;
        std::optional<Span> secret;
        if (isAuthScheme(name)) {
            secret = credentialAfterScheme(text, word.end);
        } else if (isSecretKey(name)) {
            secret = valueAfterKey(text, word.end);
        } else {
            continue;
        }
        if (!afterFirstSecret) {
            afterFirstSecret = word.end;
        }
        // A value is not read again for keys of its own.
        if (secret && secret->end > secret->begin) {
            masks.push_back(*secret);
            at = secret->end;
        }
    }
    if (afterFirstSecret) {
        maskLongRuns(text, *afterFirstSecret, masks);
    }
    std::sort(masks.begin(), masks.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t m = 0; m < masks.size();) {
        const std::size_t begin = masks[m].begin;
        std::size_t end = masks[m].end;
        // Overlapping or touching masks print as one "***".
        for (++m; m < masks.size() && masks[m].begin <= end; ++m) {
            end = std::max(end, masks[m].end);
        }
        out.append(text.substr(copied, begin - copied));
        out += kRedacted;
        copied = end;
    }
    out.append(text.substr(copied));
    return out;
}

nlohmann::ordered_json redactJson(const nlohmann::ordered_json& value)
{
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto& [key, member] : value.items()) {
            out[key] = isSecretKey(key) ? nlohmann::ordered_json(kRedacted) : redactJson(member);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& item : value) {
            out.push_back(redactJson(item));
        }
        return out;
    }
    if (value.is_string() && looksLikeJson(value.get_ref<const std::string&>())) {
        auto inner = nlohmann::ordered_json::parse(value.get_ref<const std::string&>(), nullptr, false);
        if (!inner.is_discarded()) {
            return redactedDump(inner);
        }
        if (namesSecret(value.get_ref<const std::string&>())) {
            return kRedacted;
        }
    }
    return value;
}

void appendRedactedDump(std::string& out, const nlohmann::ordered_json& value)
{
    if (value.is_object()) {
        const auto& members = value.get_ref<const nlohmann::ordered_json::object_t&>();
        if (appendFlatObject(out, members)) {
            return;
        }
        char before = '{';
        for (const auto& [key, member] : members) {
            out += before;
            appendQuoted(out, key);
            out += ':';
            if (isSecretKey(key)) {
                appendQuoted(out, kRedacted);
            } else {
                appendRedactedDump(out, member);
            }
            before = ',';
        }
        out.append(members.empty() ? std::string_view("{}") : std::string_view("}"));
        return;
    }
    if (value.is_array()) {
        const auto& items = value.get_ref<const nlohmann::ordered_json::array_t&>();
        out += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            appendRedactedDump(out, items[i]);
        }
        out += ']';
        return;
    }
    if (value.is_string() && looksLikeJson(value.get_ref<const std::string&>())) {
        const auto inner = nlohmann::ordered_json::parse(value.get_ref<const std::string&>(), nullptr, false);
        if (!inner.is_discarded()) {
            appendQuoted(out, redactedDump(inner));
            return;
        }
        if (namesSecret(value.get_ref<const std::string&>())) {
            appendQuoted(out, kRedacted);
            return;
        }
    }
    appendScalar(out, value);
}

std::string redactedDump(const nlohmann::ordered_json& value)
{
    std::string out;
    appendRedactedDump(out, value);
    return out;
}

std::vector<std::string> redactArgs(const std::vector<std::string>& args)
{
    std::vector<std::string> out;
    out.reserve(args.size());
    bool secretNext = false;
    for (const auto& arg : args) {
        if (secretNext) {
            out.emplace_back(kRedacted);
            secretNext = false;
            continue;
        }
        if (arg == "--password") {
            secretNext = true;
            out.push_back(arg);
            continue;
        }
        if (looksLikeJson(arg)) {
            auto parsed = nlohmann::ordered_json::parse(arg, nullptr, false);
            if (!parsed.is_discarded()) {
                out.push_back(redactedDump(parsed));
                continue;
            }
            // Broken JSON cannot be redacted member by member: hide it whole when it names a secret.
            if (namesSecret(arg)) {
                out.emplace_back(kRedacted);
                continue;
            }
        }
        out.push_back(arg);
    }
    return out;
}

std::string printableArgs(const std::vector<std::string>& args)
{
    std::string out = "[";
    bool first = true;
    for (const auto& arg : redactArgs(args)) {
        if (!first) {
            out += ", ";
        }
        out += arg;
        first = false;
    }
    return out + "]";
}

namespace {

// "%XX" decoded, so an escaped name ("pass%77ord") is still seen as a secret.
std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string redactLink(const std::string& link)
{
    const auto question = link.find('?');
    if (question == std::string::npos) {
        return link;
    }
    std::string out = link.substr(0, question + 1);
    std::string rest = link.substr(question + 1);
    std::string fragment;
    if (const auto hash = rest.find('#'); hash != std::string::npos) {
        fragment = rest.substr(hash);
        rest.resize(hash);
    }
    std::size_t start = 0;
    bool first = true;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('&', start), rest.size());
        const std::string piece = rest.substr(start, end - start);
        const auto eq = piece.find('=');
        const std::string name = lower(percentDecoded(piece.substr(0, eq)));
        out += first ? "" : "&";
        first = false;
        if (eq != std::string::npos && (name == "password" || name == "key" || isSecretKey(name))) {
            out += piece.substr(0, eq + 1) + std::string(kRedacted);
        } else {
            out += piece;
        }
        start = end + 1;
    }
    return out + fragment;
}

} // namespace ui

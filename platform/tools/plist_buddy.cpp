// Stand-in for the Mac's /usr/libexec/PlistBuddy over XML property lists:
//
//   PlistBuddy -c "Print[ :KEY[:KEY...]]" FILE
//
// prints the value and a newline (texts byte for byte as stored, entities decoded; dicts and
// arrays in PlistBuddy's indented form). A missing entry prints `Print: Entry, ":KEY", Does Not
// Exist` on stderr and exits 1; a file that cannot be read or parsed prints "Error Reading File:
// FILE" and exits 1. Every call is recorded (standin_call.h).

#include "standin_call.h"
#include "utf8.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One node of the parsed property list. Text holds the character data in `text` whatever the
// element was (string, integer, real, date, data), and booleans hold the word "true" or "false".
// Dict and Array use `members` and leave `text` empty.
struct Value
{
    enum class Kind
    {
        Text,
        Dict,
        Array
    } kind = Kind::Text;
    std::string text;
    // A dict's keys beside its values (an array has empty keys); a vector may hold the type it
    // is a member of, a pair may not.
    std::vector<std::string> keys;
    // Runs parallel to `keys`: member i belongs to key i, so both vectors must grow together. File
    // order is kept, and print() follows it.
    std::vector<Value> members;
};

// Thrown for malformed input and caught in main, which reports it the same way as a file it cannot
// open.
struct ParseError
{};

// Recursive descent over the whole text held in memory. `at_` is the single cursor; each helper
// that consumes input leaves it just past what it took, so the order of calls is the grammar.
class Parser
{
public:
    explicit Parser(std::string text)
        : text_(std::move(text))
    {}

    // Expects one value inside a plist element. Text after the closing plist tag is not looked at.
    Value document()
    {
        skip_misc();
        auto tag = open_tag();
        if (tag.name != "plist") {
            throw ParseError{};
        }
        auto value = parse_value();
        close_tag("plist");
        return value;
    }

private:
    struct Tag
    {
        std::string name;
        bool empty = false;
    };

    // White space, the XML declaration, the document type and comments.
    void skip_misc()
    {
        for (;;) {
            while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
                ++at_;
            }
            // The comment test must come before the "<!" test: a comment may contain '>', and
            // skipping only to the first '>' would resume parsing in the middle of it.
            if (text_.compare(at_, 4, "<!--") == 0) {
                skip_past("-->");
            } else if (text_.compare(at_, 2, "<?") == 0) {
                skip_past("?>");
            } else if (text_.compare(at_, 2, "<!") == 0) {
                skip_past(">");
            } else {
                return;
            }
        }
    }

    void skip_past(const std::string& end)
    {
        const auto found = text_.find(end, at_);
        if (found == std::string::npos) {
            throw ParseError{};
        }
        at_ = found + end.size();
    }

    // Consumes one opening or self-closing tag. Attributes are dropped: `<plist version="1.0">`
    // gives the name "plist", and `<true/>` gives "true" with `empty` set. A closing tag here is a
    // parse error.
    Tag open_tag()
    {
        skip_misc();
        if (at_ >= text_.size() || text_[at_] != '<' || text_.compare(at_, 2, "</") == 0) {
            throw ParseError{};
        }
        const auto end = text_.find('>', at_);
        if (end == std::string::npos) {
            throw ParseError{};
        }
        std::string inside = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        Tag tag;
        if (!inside.empty() && inside.back() == '/') {
            tag.empty = true;
            inside.pop_back();
        }
        tag.name = inside.substr(0, inside.find_first_of(" \t\r\n"));
        return tag;
    }

    // Looks ahead without consuming the tag, though white space and comments before it are
    // skipped. The 3 counts "</" and ">", so "dict" compares the 7 characters of "</dict>".
    bool at_close(const std::string& name)
    {
        skip_misc();
        return text_.compare(at_, name.size() + 3, "</" + name + ">") == 0;
    }

    void close_tag(const std::string& name)
    {
        if (!at_close(name)) {
            throw ParseError{};
        }
        at_ += name.size() + 3;
    }

    // Reads from the cursor up to the closing tag and consumes that tag too, so callers must not
    // call close_tag afterwards. skip_misc is not called first, because leading white space
    // belongs to the value.
    std::string character_data(const std::string& name)
    {
        const auto end = text_.find("</" + name + ">", at_);
        if (end == std::string::npos) {
            throw ParseError{};
        }
        auto raw = text_.substr(at_, end - at_);
        at_ = end + name.size() + 3;
        return decode_entities(raw);
    }

    // Works in a single pass, so decoded output is never decoded again: "&amp;lt;" becomes the
    // text "&lt;", not "<". An unknown entity or an '&' with no later ';' is a parse error.
    static std::string decode_entities(const std::string& raw)
    {
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            const auto semi = raw.find(';', i);
            if (semi == std::string::npos) {
                throw ParseError{};
            }
            // For "a&lt;b", i is 1 and semi is 4, so this takes 2 characters from index 2: "lt".
            const auto name = raw.substr(i + 1, semi - i - 1);
            if (name == "lt") {
                out += '<';
            } else if (name == "gt") {
                out += '>';
            } else if (name == "amp") {
                out += '&';
            } else if (name == "quot") {
                out += '"';
            } else if (name == "apos") {
                out += '\'';
            } else if (name.size() > 1 && name[0] == '#') {
                // "&#x41;" and "&#65;" both give code point 65, "A". When no digits follow or the
                // number overflows, std::stoul throws a standard exception, which main also
                // catches.
                const bool hex = name[1] == 'x';
                const auto cp = std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10);
                // Surrogates and values above 0x10ffff are not Unicode scalar values and have no
                // valid UTF-8 form.
                if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
                    throw ParseError{};
                }
                qel_common::utf8::append(out, static_cast<char32_t>(cp));
            } else {
                throw ParseError{};
            }
            // Continues from the semicolon; the loop's own increment then steps over it.
            i = semi;
        }
        return out;
    }

    // Consumes one complete element, closing tag included, and calls itself for the members of
    // dicts and arrays.
    Value parse_value()
    {
        const auto tag = open_tag();
        Value value;
        if (tag.name == "true" || tag.name == "false") {
            value.text = tag.name;
            // Accepts the long form `<true></true>` as well as `<true/>`.
            if (!tag.empty) {
                close_tag(tag.name);
            }
        } else if (tag.name == "dict" || tag.name == "array") {
            value.kind = tag.name == "dict" ? Value::Kind::Dict : Value::Kind::Array;
            if (tag.empty) {
                return value;
            }
            while (!at_close(tag.name)) {
                std::string key;
                if (value.kind == Value::Kind::Dict) {
                    const auto key_tag = open_tag();
                    if (key_tag.name != "key") {
                        throw ParseError{};
                    }
                    key = key_tag.empty ? "" : character_data("key");
                }
                // Array members get an empty key, which keeps the indexes of `keys` and `members`
                // aligned for print().
                value.keys.push_back(key);
                value.members.push_back(parse_value());
            }
            close_tag(tag.name);
        } else if (tag.name == "string" || tag.name == "integer" || tag.name == "real" || tag.name == "date" ||
                   tag.name == "data") {
            value.text = tag.empty ? "" : character_data(tag.name);
        } else {
            throw ParseError{};
        }
        return value;
    }

    std::string text_;
    std::size_t at_ = 0;
};

// Appends the value without a trailing newline; the caller adds it. The opening line is not
// indented because it follows "key = " or an indent already written. At depth 0 members are
// indented by 4 spaces and the brace by none; a dict nested in it uses 8 and 4.
void print(const Value& value, int depth, std::string& out)
{
    if (value.kind == Value::Kind::Text) {
        out += value.text;
        return;
    }
    const std::string indent(static_cast<std::size_t>(depth + 1) * 4, ' ');
    out += value.kind == Value::Kind::Dict ? "Dict {\n" : "Array {\n";
    for (std::size_t i = 0; i < value.members.size(); ++i) {
        const auto& key = value.keys[i];
        const auto& member = value.members[i];
        out += indent;
        if (value.kind == Value::Kind::Dict) {
            out += key + " = ";
        }
        print(member, depth + 1, out);
        out += "\n";
    }
    out += std::string(static_cast<std::size_t>(depth) * 4, ' ') + "}";
}

// Walks a path such as ":a:b" from the root, one dict level per key. The result points into
// `root`, so it is valid only while that tree lives and is unchanged; nullptr means no such entry.
const Value* find_entry(const Value& root, const std::string& path)
{
    const Value* at = &root;
    // Skips the leading colon. For ":a:b" the first key is taken at index 1, and the second starts
    // at 3.
    std::size_t start = 1;
    while (start <= path.size()) {
        const auto colon = path.find(':', start);
        const auto key = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (at->kind != Value::Kind::Dict) {
            return nullptr;
        }
        const Value* next = nullptr;
        for (std::size_t i = 0; i < at->members.size(); ++i) {
            if (at->keys[i] == key) {
                // The loop does not stop at a match, so the last of several equal keys wins.
                next = &at->members[i];
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        at = next;
        if (colon == std::string::npos) {
            break;
        }
        start = colon + 1;
    }
    return at;
}

} // namespace

int main(int argc, char** argv)
{
    if (!standin::start_call("PlistBuddy", argc, argv)) {
        return 1;
    }
    if (argc != 4 || std::string(argv[1]) != "-c") {
        std::fputs("Usage: PlistBuddy -c \"<command>\" <file.plist>\n", stderr);
        return 1;
    }
    const std::string command = argv[2];
    const std::string file = argv[3];
    if (command != "Print" && command.rfind("Print :", 0) != 0) {
        std::fprintf(stderr, "Unrecognized Command\n");
        return 1;
    }
    std::optional<Value> root;
    try {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            // `root` is assigned only after the whole document has parsed, so any exception leaves
            // it empty and leads to the error below.
            root = Parser(std::string(std::istreambuf_iterator<char>(in), {})).document();
        }
    } catch (const ParseError&) {
    } catch (const std::exception&) {
    }
    if (!root) {
        std::fprintf(stderr, "Error Reading File: %s\n", file.c_str());
        return 1;
    }
    // Drops the 6 characters of "Print " and keeps the colon: "Print :a:b" gives ":a:b", the form
    // that find_entry expects and the error message shows.
    const std::string path = command == "Print" ? "" : command.substr(6);
    const Value* entry = path.empty() ? &*root : find_entry(*root, path);
    if (entry == nullptr) {
        std::fprintf(stderr, "Print: Entry, \"%s\", Does Not Exist\n", path.c_str());
        return 1;
    }
    std::string out;
    print(*entry, 0, out);
    out += "\n";
    // Writes by length, so the output does not depend on a terminating zero byte.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

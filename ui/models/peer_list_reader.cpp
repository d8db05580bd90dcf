/*
 * Reads a JSON array of peer records straight into Peer objects in one pass, without building a
 * JSON tree. It takes only a plain subset of JSON and returns no list as soon as it meets anything
 * else, so a refusal means "not read here" and not "invalid". Control runs from the array to each
 * record, then key by key to the field the key names, while values of unknown keys are checked and
 * dropped. All steps share one cursor that only moves forward, so a failed step ends the whole
 * read.
 */
#include "peer_list_reader.h"

#include <cstring>
#include <memory>
#include <string>

namespace ui {

namespace {

// Nesting allowed inside unknown keys before the reader hands the text over.
constexpr int kMaxDepth = 64;
// Longer integers could overflow to a float the JSON path refuses.
constexpr int kMaxIntegerDigits = 18;

// Checks the `count` bytes after the lead at `p`. The first must lie in low..high, which callers
// narrow for certain leads; the others may be any of 80 to BF. A sequence cut off by the end fails
// before a byte past it is read.
bool continuation(const char* p, const char* end, int count, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    if (end - p < count + 1) {
        return false;
    }
    const auto first = static_cast<unsigned char>(p[1]);
    if (first < low || first > high) {
        return false;
    }
    for (int i = 2; i <= count; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x80 || c > 0xBF) {
            return false;
        }
    }
    return true;
}

// The length of the well-formed UTF-8 sequence at `p` (RFC 3629), or 0.
int utf8Length(const char* p, const char* end)
{
    const auto lead = static_cast<unsigned char>(*p);
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(p, end, 1) ? 2 : 0;
    }
    // A second byte below A0 would be an overlong form of a shorter sequence.
    if (lead == 0xE0) {
        return continuation(p, end, 2, 0xA0, 0xBF) ? 3 : 0;
    }
    // A second byte above 9F would encode a surrogate, U+D800 to U+DFFF.
    if (lead == 0xED) {
        return continuation(p, end, 2, 0x80, 0x9F) ? 3 : 0;
    }
    // ED lies in this range too, so its narrower test has to come before this one.
    if (lead >= 0xE1 && lead <= 0xEF) {
        return continuation(p, end, 2) ? 3 : 0;
    }
    if (lead == 0xF0) {
        return continuation(p, end, 3, 0x90, 0xBF) ? 4 : 0;
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return continuation(p, end, 3) ? 4 : 0;
    }
    // A second byte above 8F would go past U+10FFFF.
    if (lead == 0xF4) {
        return continuation(p, end, 3, 0x80, 0x8F) ? 4 : 0;
    }
    return 0;
}

// The methods return false with the cursor left wherever they stopped and fields possibly half
// filled; callers pass the failure up and do not retry. The exception is consume(), which on a
// mismatch skips only white space, so another character can be tried next. The text must outlive
// the reader, which keeps pointers into it.
class Reader
{
public:
    explicit Reader(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size())
    {}

    std::optional<PeerList> list()
    {
        PeerList out;
        if (!consume('[')) {
            return std::nullopt;
        }
        // "[]" gives an empty list, which is not the same as no list. After a comma another record
        // is required, so "[{},]" is refused.
        if (!consume(']')) {
            do {
                // Each record starts from a fresh Peer, so keys it lacks keep that type's
                // defaults.
                auto peer = std::make_shared<Peer>();
                if (!object(*peer)) {
                    return std::nullopt;
                }
                out.push_back(std::move(peer));
            } while (consume(','));
            if (!consume(']')) {
                return std::nullopt;
            }
        }
        // White space may follow the closing bracket; anything else refuses the whole text.
        skipSpace();
        if (m_p != m_end) {
            return std::nullopt;
        }
        return out;
    }

private:
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    bool consume(char c)
    {
        skipSpace();
        if (m_p != m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    // Looks without taking the character, so a caller can choose a branch by the kind of value.
    bool next(char c)
    {
        skipSpace();
        return m_p != m_end && *m_p == c;
    }

    // Skips no white space, so the cursor must already stand on the word. What follows is not
    // checked here: in "truex" the word matches and the caller's search for a comma or bracket
    // then fails on the x.
    bool word(std::string_view w)
    {
        if (std::size_t(m_end - m_p) < w.size() || std::memcmp(m_p, w.data(), w.size()) != 0) {
            return false;
        }
        m_p += w.size();
        return true;
    }

    // Advances over the plain characters of a text to its next quote or backslash; false at the
    // end, on a control character or on ill-formed UTF-8.
    bool plainRun()
    {
        while (m_p != m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"' || c == '\\') {
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c < 0x80) {
                ++m_p;
                continue;
            }
            const int length = utf8Length(m_p, m_end);
            if (length == 0) {
                return false;
            }
            m_p += length;
        }
        return false;
    }

    // A quoted text with the short escapes; a \u escape gives up.
    bool text(std::string& into)
    {
        if (!consume('"')) {
            return false;
        }
        into.clear();
        for (;;) {
            const char* run = m_p;
            if (!plainRun()) {
                return false;
            }
            into.append(run, std::size_t(m_p - run));
            // plainRun() succeeded, so the cursor stands on a quote or a backslash and can be read
            // without an end check.
            if (*m_p++ == '"') {
                return true;
            }
            if (m_p == m_end) {
                return false;
            }
            switch (*m_p++) {
            case '"':
                into += '"';
                break;
            case '\\':
                into += '\\';
                break;
            case '/':
                into += '/';
                break;
            case 'b':
                into += '\b';
                break;
            case 'f':
                into += '\f';
                break;
            case 'n':
                into += '\n';
                break;
            case 'r':
                into += '\r';
                break;
            case 't':
                into += '\t';
                break;
            default:
                return false;
            }
        }
    }

    // A key without escapes, viewed in place, and its colon.
    bool key(std::string_view& into)
    {
        if (!consume('"')) {
            return false;
        }
        const char* start = m_p;
        if (!plainRun() || *m_p != '"') {
            return false;
        }
        into = std::string_view(start, std::size_t(m_p - start));
        ++m_p;
        return consume(':');
    }

    // Checks the form only; the value is dropped, since integers occur here just under keys whose
    // value is skipped.
    bool integer()
    {
        if (m_p != m_end && *m_p == '-') {
            ++m_p;
        }
        const char* digits = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
            ++m_p;
        }
        const auto count = m_p - digits;
        // "0" and "-0" pass, "01" and a lone "-" do not.
        if (count == 0 || count > kMaxIntegerDigits || (count > 1 && *digits == '0')) {
            return false;
        }
        // Fractions and exponents are left to the JSON path.
        return m_p == m_end || (*m_p != '.' && *m_p != 'e' && *m_p != 'E');
    }

    // Any value of a key the records do not hold, checked as strictly as the JSON path would.
    bool skipValue(int depth)
    {
        skipSpace();
        // Bounds the recursion: the outermost value has depth 0, and one at depth 65 is refused.
        if (m_p == m_end || depth > kMaxDepth) {
            return false;
        }
        switch (*m_p) {
        case '"':
            return text(m_scratch);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        case '[':
            ++m_p;
            // The empty array is tested first because the loop below demands a value; the empty
            // object likewise.
            if (consume(']')) {
                return true;
            }
            do {
                if (!skipValue(depth + 1)) {
                    return false;
                }
            } while (consume(','));
            return consume(']');
        case '{': {
            ++m_p;
            if (consume('}')) {
                return true;
            }
            std::string_view name;
            do {
                if (!key(name) || !skipValue(depth + 1)) {
                    return false;
                }
            } while (consume(','));
            return consume('}');
        }
        default:
            // Takes whatever is left, so a stray letter fails here for want of digits.
            return integer();
        }
    }

    // A text, or null as "".
    bool textOrNull(std::string& into)
    {
        // next() has skipped the white space, which word() needs. A number or boolean falls
        // through to text() and is refused.
        if (next('n')) {
            into.clear();
            return word("null");
        }
        return text(into);
    }

    // Null gives an empty list. The elements must be texts; a null among them refuses the whole
    // text.
    bool tags(std::vector<std::string>& into)
    {
        into.clear();
        if (next('n')) {
            return word("null");
        }
        if (!consume('[')) {
            return false;
        }
        if (consume(']')) {
            return true;
        }
        do {
            if (!text(into.emplace_back())) {
                return false;
            }
        } while (consume(','));
        return consume(']');
    }

    // Picks the field by the length of the name first, so at most four comparisons are made. A new
    // name has to go under its exact length or it will not match, and its value would be skipped
    // as unknown.
    std::string* textField(Peer& peer, std::string_view name)
    {
        switch (name.size()) {
        case 2:
            return name == "id" ? &peer.id : nullptr;
        case 4:
            return name == "hash" ? &peer.hash : nullptr;
        case 5:
            return name == "alias" ? &peer.alias : nullptr;
        case 7:
            return name == "rdpPort" ? &peer.rdpPort : nullptr;
        case 8:
            return name == "username"   ? &peer.username
                   : name == "hostname" ? &peer.hostname
                   : name == "platform" ? &peer.platform
                   : name == "password" ? &peer.password
                                        : nullptr;
        case 9:
            return name == "loginName" ? &peer.loginName : nullptr;
        case 11:
            return name == "rdpUsername" ? &peer.rdpUsername : nullptr;
        case 17:
            return name == "device_group_name" ? &peer.deviceGroupName : nullptr;
        default:
            return nullptr;
        }
    }

    // One key of a record; a repeated key replaces the earlier value, as in the JSON path.
    bool member(Peer& peer, std::string_view name)
    {
        if (std::string* field = textField(peer, name)) {
            return textOrNull(*field);
        }
        if (name == "tags") {
            return tags(peer.tags);
        }
        if (name == "note") {
            if (next('"')) {
                return text(peer.note);
            }
            // A note that is no text reads as empty, but its value must still be well formed.
            // Clearing matters for repeated keys: "note":"a","note":5 ends up empty.
            peer.note.clear();
            return skipValue(0);
        }
        if (name == "forceAlwaysRelay") {
            if (next('"')) {
                if (!text(m_scratch)) {
                    return false;
                }
                // Only the text "true" sets the flag; a bare true takes the branch below and
                // leaves it false.
                peer.forceAlwaysRelay = m_scratch == "true";
                return true;
            }
            peer.forceAlwaysRelay = false;
            return skipValue(0);
        }
        // Keeps three states, with null as unset. Any other value refuses the text instead of
        // being skipped.
        if (name == "same_server") {
            skipSpace();
            if (word("true")) {
                peer.sameServer = true;
            } else if (word("false")) {
                peer.sameServer = false;
            } else if (word("null")) {
                peer.sameServer.reset();
            } else {
                return false;
            }
            return true;
        }
        return skipValue(0);
    }

    // "{}" is a valid record and leaves the Peer at its defaults. A comma before the closing brace
    // fails, as key() then finds no quote.
    bool object(Peer& peer)
    {
        if (!consume('{')) {
            return false;
        }
        if (consume('}')) {
            return true;
        }
        std::string_view name;
        do {
            if (!key(name) || !member(peer, name)) {
                return false;
            }
        } while (consume(','));
        return consume('}');
    }

    const char* m_p;
    const char* const m_end;
    // Holds a text that is checked or compared but not kept; the next text read into it overwrites
    // it, so use it at once.
    std::string m_scratch;
};

} // namespace

// The peers own copies of their texts, so the result does not depend on `text` staying alive.
std::optional<PeerList> readPlainPeerList(std::string_view text)
{
    return Reader(text).list();
}

} // namespace ui

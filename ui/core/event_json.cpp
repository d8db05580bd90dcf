#include "event_json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

class Scanner
{
public:
    explicit Scanner(std::string_view text)
        : m_at(text.data())
        , m_end(text.data() + text.size())
    {}

    // Into `tree`, keeping what it holds where the new members fall on the same keys.
    bool object(Json& tree)
    {
        skipSpace();
        if (!take('{')) {
            return false;
        }
        if (!tree.is_object()) {
            tree = Json(Json::value_t::object);
            tree.get_ptr<Json::object_t*>()->reserve(8);
        }
        auto& members = *tree.get_ptr<Json::object_t*>();
        std::size_t used = 0;
        skipSpace();
        if (!take('}')) {
            do {
                skipSpace();
                // Short keys stay within the string itself: no allocation.
                std::string key;
                if (!take('"') || !text(key)) {
                    return false;
                }
                skipSpace();
                if (!take(':')) {
                    return false;
                }
                skipSpace();
                if (!scalar(memberFor(members, used, std::move(key)))) {
                    return false;
                }
                skipSpace();
            } while (take(','));
            if (!take('}')) {
                return false;
            }
        }
        while (members.size() > used) {
            members.pop_back();
        }
        skipSpace();
        return m_at == m_end;
    }

private:
    // The value of `key` among the first `used` members. A repeated key keeps its first place
    // and takes the last value, as the parser does; a new one reuses the next member when that
    // has the same key, and otherwise replaces it and every member after it.
    static Json& memberFor(Json::object_t& members, std::size_t& used, std::string&& key)
    {
        const auto first = members.begin();
        for (auto it = first; it != first + static_cast<std::ptrdiff_t>(used); ++it) {
            if (it->first == key) {
                return it->second;
            }
        }
        if (used < members.size()) {
            if (auto next = first + static_cast<std::ptrdiff_t>(used); next->first == key) {
                ++used;
                return next->second;
            }
        }
        while (members.size() > used) {
            members.pop_back();
        }
        ++used;
        return members.emplace_back(std::move(key), Json()).second;
    }

    bool take(char c)
    {
        if (m_at != m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r')) {
            ++m_at;
        }
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() || std::string_view(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    bool scalar(Json& value)
    {
        if (m_at == m_end) {
            return false;
        }
        switch (*m_at) {
        case '"': {
            ++m_at;
            // A text in place of a text keeps its buffer.
            if (!value.is_string()) {
                value = std::string();
            }
            auto& s = *value.get_ptr<std::string*>();
            s.clear();
            return text(s);
        }
        case 't':
            value = true;
            return literal("true");
        case 'f':
            value = false;
            return literal("false");
        case 'n':
            value = nullptr;
            return literal("null");
        default:
            return integer(value);
        }
    }

    // -?(0|[1-9][0-9]*), short enough never to overflow; without a minus it is unsigned, as in the
    // parser. A fraction or an exponent goes to the general parser (its float conversion).
    bool integer(Json& value)
    {
        const bool negative = take('-');
        const char* digits = m_at;
        std::uint64_t magnitude = 0;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*m_at - '0');
            ++m_at;
        }
        const auto count = m_at - digits;
        if (count == 0 || count > 18 || (count > 1 && *digits == '0')) {
            return false;
        }
        if (m_at != m_end && (*m_at == '.' || *m_at == 'e' || *m_at == 'E')) {
            return false;
        }
        if (negative) {
            value = -static_cast<std::int64_t>(magnitude);
        } else {
            value = magnitude;
        }
        return true;
    }

    // The rest of a text after its opening quote.
    bool text(std::string& out)
    {
        while (m_at != m_end) {
            const char* run = m_at;
            while (m_at != m_end && static_cast<unsigned char>(*m_at) >= 0x20 &&
                   static_cast<unsigned char>(*m_at) < 0x80 && *m_at != '"' && *m_at != '\\') {
                ++m_at;
            }
            out.append(run, static_cast<std::size_t>(m_at - run));
            if (m_at == m_end) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*m_at++);
            if (c == '"') {
                return true;
            }
            // Bytes beyond ASCII go to the general parser and its UTF-8 check.
            if (c < 0x20 || c >= 0x80) {
                return false;
            }
            if (m_at == m_end) {
                return false;
            }
            // Each escape letter followed by the character it stands for; \u goes to the general parser.
            static constexpr std::string_view kEscapes = "\"\"\\\\//b\bf\fn\nr\rt\t";
            const auto at = kEscapes.find(*m_at++);
            if (at == std::string_view::npos || at % 2 != 0) {
                return false;
            }
            out.push_back(kEscapes[at + 1]);
        }
        return false;
    }

    const char* m_at;
    const char* m_end;
};

} // namespace

bool parseFlatObject(std::string_view text, nlohmann::ordered_json& tree)
{
    return Scanner(text).object(tree);
}

} // namespace ui

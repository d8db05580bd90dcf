// Key order never changes a message. The first byte picks the mode:
// - even: the rest is a text. Parsed by nlohmann's ordered_json, it is dumped twice, every object
//   that holds both "t" and "c" with "t" in the earlier of their two places and then with "c"
//   there, the other members in place. Both texts must decode alike: both refused, or equal
//   values. A text with a repeated key (which ordered_json would collapse) is only decoded.
// - odd: the rest builds a message with the sample generator; it is written, its kinds put after
//   their contents everywhere, and must decode to the message.

#include "data_generator.h"
#include "decode_data_text.h"
#include "json_writer.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace libtarnwick::ipc;
using Json = nlohmann::ordered_json;

// Deeper texts go to the decoder alone: nlohmann's writer recurses.
constexpr int kMaxComparedDepth = 400;

bool shallow(std::string_view text)
{
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxComparedDepth) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Every object with both "t" and "c": the earlier of their places gets "t" (or "c" when
// `content_first`), the later one the other.
Json with_order(const Json& value, bool content_first)
{
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) {
            out.push_back(with_order(element, content_first));
        }
        return out;
    }
    if (!value.is_object()) {
        return value;
    }
    const bool both = value.contains("t") && value.contains("c");
    bool first_seen = false;
    Json out = Json::object();
    for (const auto& item : value.items()) {
        std::string key = item.key();
        if (both && (key == "t" || key == "c")) {
            key = (!first_seen) == content_first ? "c" : "t";
            first_seen = true;
            out[key] = with_order(value.at(key), content_first);
        } else {
            out[key] = with_order(item.value(), content_first);
        }
    }
    return out;
}

std::string dumped(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void compare_orders(std::string_view text)
{
    (void)decode_data_text(text); // every input is decoded, compared or not
    if (!shallow(text)) {
        return;
    }
    bool repeated = false;
    std::vector<std::set<std::string>> open;
    const Json parsed = Json::parse(
        text,
        [&](int, Json::parse_event_t event, Json& parsed_value) {
            if (event == Json::parse_event_t::object_start) {
                open.emplace_back();
            } else if (event == Json::parse_event_t::object_end) {
                open.pop_back();
            } else if (event == Json::parse_event_t::key &&
                       !open.back().insert(parsed_value.get<std::string>()).second) {
                repeated = true;
            }
            return true;
        },
        false);
    if (parsed.is_discarded() || repeated) {
        return;
    }
    const auto kind_first = decode_data_text(dumped(with_order(parsed, false)));
    const auto content_first = decode_data_text(dumped(with_order(parsed, true)));
    if (kind_first.has_value() != content_first.has_value() || (kind_first && !(*kind_first == *content_first))) {
        std::abort();
    }
}

void generated_message(std::span<const std::uint8_t> bytes)
{
    const Data message = testing::generate_data(bytes);
    const std::string written = write_data_json(message);
    const auto kind_first = decode_data_text(written);
    const auto content_first = decode_data_text(dumped(with_order(Json::parse(written), true)));
    if (!kind_first || !(*kind_first == message) || !content_first || !(*content_first == message)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        compare_orders(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else {
        generated_message(std::span(data + 1, size - 1));
    }
    return 0;
}

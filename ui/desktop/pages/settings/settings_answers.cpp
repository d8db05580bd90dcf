/*
 * Turns the core's text answers into plain values, reporting malformed text in the result instead
 * of throwing. The JSON decoders share one parsing step, check the outer shape first and then pass
 * over members or entries of the wrong type. The number readers accept a text only if all of it is
 * the number.
 */
#include "settings_answers.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace ui {
namespace {

using Json = nlohmann::json;

std::optional<Json> parsed(std::string_view text, std::string& error)
{
    try {
        return Json::parse(text);
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

} // namespace

HwDecodingsAnswer decodeHwDecodings(std::string_view json)
{
    HwDecodingsAnswer answer;
    std::string error;
    const auto doc = parsed(json, error);
    if (!doc || !doc->is_object()) {
        // Tells the two failures apart: "[]" parses and gives "not an object", while "{" gives the
        // parser's own message.
        answer.error = doc ? "not an object" : error;
        return answer;
    }
    auto flag = [&doc](const char* key) {
        auto it = doc->find(key);
        return it != doc->end() && it->is_boolean() && it->get<bool>();
    };
    answer.decodings = {flag("h264"), flag("h265")};
    return answer;
}

PrivacyModeImplsAnswer decodePrivacyModeImpls(std::string_view json)
{
    PrivacyModeImplsAnswer answer;
    std::string error;
    const auto doc = parsed(json, error);
    if (!doc || !doc->is_array()) {
        answer.error = doc ? "not a list" : error;
        return answer;
    }
    for (const auto& entry : *doc) {
        // The size is checked before indexing. [["a","b"],["c"],3] yields just the pair a, b and
        // sets no error.
        if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string()) {
            answer.impls.emplace_back(entry[0].get<std::string>(), entry[1].get<std::string>());
        }
    }
    return answer;
}

std::optional<double> readStoredReal(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "55x" gives 55 with `at` short of
    // the end and is refused. It also accepts "inf" and "nan", which isfinite() turns away.
    if (text.empty() || ec != std::errc() || at != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> readStoredInteger(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [at, ec] = std::from_chars(text.data(), end, value);
    // "55.0" stops at the point and is refused; a number too large for int sets ec.
    if (text.empty() || ec != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace ui

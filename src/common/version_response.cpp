/*
 * Takes the URL text out of a JSON answer while it is being read, without building a document
 * tree. parse_version_response bounds the size and then runs nlohmann's SAX parser, which reports
 * tokens to TopLevelUrl; that class tracks the depth and judges only what sits directly in the
 * outermost object or array. A callback that returns false stops the parse, with the reason left
 * in problem. Faults visible only at the end, such as a missing member, are left to finish, which
 * runs after a successful parse.
 */
#include "version_response.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace libtarnwick::common {
namespace {

using json = nlohmann::json;

// Checks only the top level: nested values are read past.
class TopLevelUrl final : public nlohmann::json_sax<json>
{
public:
    std::optional<std::string> url;
    std::string problem;

    bool null() override { return scalar(nullptr); }
    bool boolean(bool) override { return scalar(nullptr); }
    bool number_integer(number_integer_t) override { return scalar(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return scalar(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return scalar(nullptr); }
    bool string(string_t& text) override { return scalar(&text); }
    bool binary(binary_t&) override { return scalar(nullptr); }

    bool start_object(std::size_t) override { return open(Top::Object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Top::Array); }
    bool end_array() override { return close(); }

    // Keys seen at depth 1 belong to the outermost object, since an object inside a top-level
    // array is refused before its keys arrive. Repeats are counted by key, so a second "url" fails
    // even with an equal value.
    bool key(string_t& name) override
    {
        if (depth_ == 1) {
            url_next_ = name == "url";
            if (url_next_ && ++url_members_ > 1) {
                return fail("repeated \"url\"");
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        problem = error.what();
        return false;
    }

    bool finish()
    {
        if (top_ == Top::Object && url_members_ == 0) {
            return fail("missing \"url\"");
        }
        if (top_ == Top::Array && elements_ != 1) {
            return fail("expected an array of one text");
        }
        return true;
    }

private:
    enum class Top
    {
        None,
        Object,
        Array,
    };

    bool fail(std::string text)
    {
        problem = std::move(text);
        return false;
    }

    // A value that sits directly at the top level: the "url" member or an array element.
    bool member(const std::string* text)
    {
        if (top_ == Top::Object && url_next_) {
            url_next_ = false;
            if (text == nullptr) {
                return fail("\"url\" is not a text");
            }
            url = *text;
        } else if (top_ == Top::Array) {
            ++elements_;
            if (text == nullptr || elements_ > 1) {
                return fail("expected an array of one text");
            }
            url = *text;
        }
        return true;
    }

    bool scalar(const std::string* text)
    {
        if (depth_ == 0) {
            return fail("expected an object or an array");
        }
        return depth_ == 1 ? member(text) : true;
    }

    // A container opened at depth 1 is itself a top-level value, so it goes through member as a
    // non-text before the depth grows. In {"b":{"url":1}} the inner key then arrives at depth 2
    // and is ignored.
    bool open(Top kind)
    {
        if (depth_ == 0) {
            top_ = kind;
        } else if (depth_ == 1 && !member(nullptr)) {
            return false;
        }
        ++depth_;
        return true;
    }

    bool close()
    {
        --depth_;
        return true;
    }

    Top top_ = Top::None;
    int depth_ = 0;
    bool url_next_ = false;
    int url_members_ = 0;
    int elements_ = 0;
};

qel_common::Error decoding_error(std::string_view detail)
{
    return qel_common::make_error(qel_common::ErrorKind::InvalidData,
                                  "Failed to decode version response: " + std::string(detail));
}

} // namespace

qel_common::Result<std::string> parse_version_response(std::string_view body)
{
    if (body.size() > kMaxVersionResponseBytes) {
        return decoding_error("more than 1 MiB");
    }
    TopLevelUrl reader;
    // The last argument makes the parse strict: anything but white space after the first value is
    // an error.
    const bool parsed = json::sax_parse(body.begin(), body.end(), &reader, json::input_format_t::json, true);
    if (!parsed || !reader.finish()) {
        return decoding_error(reader.problem.empty() ? "invalid JSON" : reader.problem);
    }
    // url holds a value here: finish lets through only one "url" member or one element, and member
    // has either stored its text or stopped the parse.
    return std::move(*reader.url);
}

} // namespace libtarnwick::common

/*
 * Turns the account server's answers into records or into an error text that can be shown. Bodies
 * are first parsed as an object or a list, then the record readers check member types, collecting
 * a problem in a `fault` string that they test before returning. Edit answers have a reader of
 * their own, since success there is an empty body. Paging keeps its state between pages: the
 * caller reads a page, merges its entries, then asks for the next.
 */
#include "ab_answers.h"

#include <trusted_users_model.h>

#include <translate_options.h>

namespace ui {

namespace {

// The bound is exclusive and counts bytes: a body of 127 is shown itself, one of 128 gives way to
// the reason.
constexpr std::size_t kShownBodyLimit = 128;

// The status only shapes the error text. A body of the wanted kind is returned even with status
// 500, so callers have to check the status themselves.
qel_common::Result<AbJson, std::string> decodeAs(const std::string& body, std::int64_t status, bool wantObject)
{
    std::string reason;
    try {
        AbJson json = AbJson::parse(body);
        if (wantObject ? json.is_object() : json.is_array()) {
            return json;
        }
        reason = std::string("expected a JSON ") + (wantObject ? "object" : "list") + ", got " + json.type_name();
    } catch (const AbJson::exception& e) {
        reason = e.what();
    }
    const std::string message = !body.empty() && body.size() < kShownBodyLimit ? body : reason;
    return status == 200 ? message : "HTTP " + std::to_string(status) + ", " + message;
}

// A missing or null member is an empty text and no fault. A wrong type is written to `fault` and
// reading goes on, so the caller tests once at the end and sees the last fault found.
std::string textMember(const AbJson& json, const char* key, std::string& fault)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        fault = std::string("\"") + key + "\" is not a text";
        return {};
    }
    return it->get<std::string>();
}

} // namespace

// The first entry of that name wins. The pointer leads into `colors` and is valid only while that
// list is neither changed nor destroyed.
const std::uint32_t* colorOf(const TagColors& colors, const std::string& tag)
{
    for (const auto& [name, color] : colors) {
        if (name == tag) {
            return &color;
        }
    }
    return nullptr;
}

std::vector<std::uint32_t> colorValues(const TagColors& colors)
{
    std::vector<std::uint32_t> values;
    values.reserve(colors.size());
    for (const auto& entry : colors) {
        values.push_back(entry.second);
    }
    return values;
}

std::string ShareRule::desc(UiInstance& instance, int rule)
{
    switch (rule) {
    case read:
        return translate(instance, "Read-only");
    case readWrite:
        return translate(instance, "Read/Write");
    case fullControl:
        return translate(instance, "Full Control");
    default:
        return std::to_string(rule);
    }
}

// "note" is read only for its type: a number there fails the profile, while a text is dropped.
// "info" is kept as whatever JSON it is.
qel_common::Result<AbProfile, std::string> AbProfile::fromJson(const AbJson& json)
{
    if (!json.is_object()) {
        return std::string("a profile is not a JSON object");
    }
    std::string fault;
    AbProfile profile;
    profile.guid = textMember(json, "guid", fault);
    profile.name = textMember(json, "name", fault);
    profile.owner = textMember(json, "owner", fault);
    (void)textMember(json, "note", fault);
    if (auto info = json.find("info"); info != json.end()) {
        profile.info = *info;
    }
    if (auto rule = json.find("rule"); rule != json.end() && !rule->is_null()) {
        if (!rule->is_number_integer()) {
            fault = "\"rule\" is not an integer";
        } else {
            profile.rule = static_cast<int>(rule->get<std::int64_t>());
        }
    }
    if (!fault.empty()) {
        return fault;
    }
    return profile;
}

// The parser stores 4281295500 as unsigned and -1 as signed, hence two branches; the cast then
// gives 0xFF2F628C and 0xFFFFFFFF. A float such as 1.0 is no integer and yields nothing.
std::optional<std::uint32_t> colorFromJson(const AbJson& value)
{
    if (value.is_number_unsigned()) {
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

qel_common::Result<AbTag, std::string> AbTag::fromJson(const AbJson& json)
{
    if (!json.is_object()) {
        return std::string("a tag is not a JSON object");
    }
    std::string fault;
    AbTag tag;
    tag.name = textMember(json, "name", fault);
    auto color = json.find("color");
    // Returns at once, so a missing colour is reported ahead of a name of the wrong type.
    if (color == json.end()) {
        return std::string("the tag has no \"color\"");
    }
    auto value = colorFromJson(*color);
    if (!value) {
        return std::string("\"color\" is not an integer");
    }
    if (!fault.empty()) {
        return fault;
    }
    tag.color = *value;
    return tag;
}

void _setEmptyBody(std::map<std::string, std::string>& headers)
{
    headers["Content-Length"] = "0";
}

qel_common::Result<AbJson, std::string> _jsonDecodeRespMap(const std::string& body, std::int64_t status)
{
    return decodeAs(body, status, true);
}

qel_common::Result<AbJson, std::string> _jsonDecodeRespList(const std::string& body, std::int64_t status)
{
    return decodeAs(body, status, false);
}

// "error" must be present: the const operator[] does not insert a missing key, and using it
// without one is undefined. Callers test with contains() first.
std::string answerError(const AbJson& answer)
{
    const auto& error = answer["error"];
    return error.is_string() ? error.get<std::string>() : error.dump();
}

// A non-empty "error" wins over the status, even with 200. Without one, status and body are
// joined: 400 with {"a":1} gives HTTP 400, {"a":1}, and a 200 with any body left is reported as
// that body.
std::string _jsonDecodeActionResp(const helpers::HttpResponse& answer)
{
    if (answer.statusCode == 200 && answer.body.empty()) {
        return {};
    }
    // Parsing without exceptions gives a discarded value for broken JSON; it is not an object, so
    // the raw body is used below.
    const AbJson json = AbJson::parse(answer.body, nullptr, false);
    if (json.is_object()) {
        if (auto error = json.find("error"); error != json.end() && !error->is_null()) {
            std::string text = error->is_string() ? error->get<std::string>() : error->dump();
            if (!text.empty()) {
                return text;
            }
        }
    }
    std::string text = answer.statusCode == 200 ? std::string() : "HTTP " + std::to_string(answer.statusCode);
    if (!answer.body.empty()) {
        text += (text.empty() ? "" : ", ") + answer.body;
    }
    return text.empty() ? std::string("unknown error") : text;
}

std::string abPathSegment(const std::string& guid)
{
    return TrustedUsersModel::encodeComponent(guid);
}

// The returned entries point into `answer`, which must outlive their use. On an error the paging
// state is not advanced, so the caller has to stop instead of calling `next`.
qel_common::Result<const AbJson*, std::string> AbPaging::read(const AbJson& answer)
{
    auto total = answer.find("total");
    if (total == answer.end()) {
        m_done = true;
        // The typed null selects the success side of the result: no entries, but no error either.
        return static_cast<const AbJson*>(nullptr);
    }
    if (!total->is_number_integer()) {
        return std::string("\"total\" is not an integer");
    }
    // A later page cannot move the goal once a non-zero total is known.
    if (m_total == 0) {
        m_total = total->get<std::int64_t>();
    }
    const AbJson* entries = nullptr;
    if (auto data = answer.find("data"); data != answer.end() && data->is_array()) {
        entries = &*data;
    }
    const bool shortPage = !entries || entries->size() < std::size_t(kAbPageSize);
    // With a total of 250, full pages 1 and 2 go on (100 and 200 are below 250) and page 3 ends
    // the list. The product is taken in 64 bits to match the total.
    m_done = std::int64_t(m_page) * kAbPageSize >= m_total || shortPage || m_page >= kAbMaxPages;
    return entries;
}

bool AbPaging::next()
{
    if (m_done) {
        return false;
    }
    ++m_page;
    return true;
}

} // namespace ui

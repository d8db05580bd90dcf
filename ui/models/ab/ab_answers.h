#pragma once

// The records of the account server's address-book API and the readers of its answers, shared by
// both dialects: the body as a JSON object or list with the error text a failure shows, the
// error of an edit's answer, the guid as one path segment and the bounds of a paged list.

#include <core_http.h>
#include <result.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ui {

using AbJson = nlohmann::ordered_json;

inline constexpr char kPersonalAddressBookName[] = "My address book";
inline constexpr char kLegacyAddressBookName[] = "Legacy address book";
// The placeholder's name, as the views have always shown it.
inline constexpr char kDummyAddressBookName[] = "dummpy";
// A pseudo-tag of the views, never sent to the server.
inline constexpr char kUntaggedTag[] = "Untagged";
inline constexpr std::uint32_t kUntaggedTagColor = 0xFF2F628C;

inline constexpr int kAbPageSize = 100;
// A bogus "total" with empty pages must not mean millions of requests.
inline constexpr int kAbMaxPages = 10'000;

// ARGB colour per tag name, in the order the tags were read.
using TagColors = std::vector<std::pair<std::string, std::uint32_t>>;
const std::uint32_t* colorOf(const TagColors& colors, const std::string& tag);
std::vector<std::uint32_t> colorValues(const TagColors& colors);

// The user's right in a shared book.
struct ShareRule
{
    static constexpr int read = 1;
    static constexpr int readWrite = 2;
    static constexpr int fullControl = 3;
    // "Read-only", "Read/Write", "Full Control" translated; any other rule as its number.
    static std::string desc(UiInstance& instance, int rule);
};

// One book as the server lists it.
struct AbProfile
{
    std::string guid;
    std::string name;
    // Default-initialised, so a brace list naming only the guid and name leaves them empty.
    std::string owner{};
    AbJson info{};
    int rule = 0;

    bool operator==(const AbProfile&) const = default;
    // Missing texts are empty and a missing rule 0; a member of another type fails.
    static qel_common::Result<AbProfile, std::string> fromJson(const AbJson& json);
};

struct AbTag
{
    std::string name;
    std::uint32_t color = 0;

    bool operator==(const AbTag&) const = default;
    // "color" is required: any JSON integer, its low 32 bits.
    static qel_common::Result<AbTag, std::string> fromJson(const AbJson& json);
};

// A JSON integer's low 32 bits (ARGB travels as a plain number); none for anything else.
std::optional<std::uint32_t> colorFromJson(const AbJson& value);

void _setEmptyBody(std::map<std::string, std::string>& headers);
// The body parsed as a JSON object (a list); else the failure's text: the body itself when it
// is shorter than 128 characters and not empty, else the parse or type error, with "HTTP " +
// status + ", " before it for any status but 200.
qel_common::Result<AbJson, std::string> _jsonDecodeRespMap(const std::string& body, std::int64_t status);
qel_common::Result<AbJson, std::string> _jsonDecodeRespList(const std::string& body, std::int64_t status);
// An answer's "error" member as a text: a text as it is, anything else its JSON.
std::string answerError(const AbJson& answer);
// The error of an edit's answer; empty for success (200 with an empty body).
std::string _jsonDecodeActionResp(const helpers::HttpResponse& answer);

// The guid as one URL component: "a/b" travels as "a%2Fb".
std::string abPathSegment(const std::string& guid);

// The paging of "total"/"data" lists: the first non-zero total fixes the total; a page without
// "total" ends the list, and so does one whose "data" is missing, empty or shorter than a page.
class AbPaging
{
public:
    int page() const { return m_page; }
    // The page's entries to merge (null when the page carries none), or why the page is bad.
    qel_common::Result<const AbJson*, std::string> read(const AbJson& answer);
    // After read: whether another page follows; moves to it.
    bool next();

private:
    int m_page = 1;
    std::int64_t m_total = 0;
    bool m_done = false;
};

} // namespace ui

/*
 * Reads directory JSON into listings of shared entries, sorts them and carries a selection over to
 * a re-read listing. Text passes through fromJsonText and the object reader to the entry reader,
 * and the first failure found on the way is returned as a CoreError in place of a partial listing.
 * Parsed entries have an empty path until format joins it, so format has to run before reconcile,
 * which matches by path. Sorting rearranges pointers and leaves the entry objects alone, so a
 * selection still refers to the same ones afterwards.
 */
#include "directory.h"

#include "path_util.h"

#include <QString>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace ui::ft {

namespace {

using nlohmann::ordered_json;

CoreError invalid(std::string text)
{
    return CoreError{kInvalidListing, std::move(text)};
}

// An integer of the JSON text that fits [min, max]; a float (even 12.0), a text or null is none.
std::optional<std::int64_t> strictInteger(const ordered_json& map, const char* key, std::int64_t min, std::int64_t max)
{
    const auto it = map.find(key);
    if (it == map.end()) {
        return std::nullopt;
    }
    if (it->is_number_unsigned()) {
        // The parser stores non-negative integers as unsigned, so the bound is checked before
        // narrowing: 9223372036854775808 exceeds INT64_MAX and is refused, where a cast would make
        // it negative. This branch ignores min, so callers must pass a min of at most 0 and a max
        // of at least 0.
        const auto value = it->get<std::uint64_t>();
        if (value > std::uint64_t(max)) {
            return std::nullopt;
        }
        return std::int64_t(value);
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < min || value > max) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

CoreResult<std::int64_t> requireInteger(const ordered_json& map, const char* key, std::int64_t min = INT64_MIN,
                                        std::int64_t max = INT64_MAX)
{
    // Tests whether a value is present, not the value itself, so 0 is accepted.
    if (auto value = strictInteger(map, key, min, max)) {
        return *value;
    }
    return invalid(std::string("key \"") + key + "\" is not an integer in range");
}

CoreResult<std::string> requireText(const ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string()) {
        return invalid(std::string("key \"") + key + "\" is not a text");
    }
    return it->get<std::string>();
}

// Lower case by character, no locale: ASCII directly, anything else through Qt.
std::string lowerText(const std::string& text)
{
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out = text;
        for (auto& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = char(c - 'A' + 'a');
            }
        }
        return out;
    }
    return QString::fromStdString(text).toLower().toStdString();
}

std::string typeKey(const std::string& lowerName)
{
    // Works on the last dot: "a.tar.gz" gives "gz" and ".profile" gives "profile". A name without
    // a dot is its own key, so "makefile" sorts among the extensions under m.
    const auto dot = lowerName.rfind('.');
    return dot == std::string::npos ? lowerName : lowerName.substr(dot + 1);
}

struct Keyed
{
    EntryPtr entry;
    std::string key;
};

void sortByKey(std::vector<Keyed>& group)
{
    std::sort(group.begin(), group.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
}

} // namespace

std::optional<std::int64_t> Entry::lastModified() const
{
    // The range of a date: 10^8 days either side of the epoch.
    constexpr std::int64_t kLimitMs = 8'640'000'000'000'000;
    // The limit is compared in seconds, before multiplying, because a value such as 2^62 would
    // overflow once scaled by 1000. The largest accepted value is 8'640'000'000'000.
    if (modifiedAt > kLimitMs / 1000 || modifiedAt < -kLimitMs / 1000) {
        return std::nullopt;
    }
    return modifiedAt * 1000;
}

CoreResult<Entry> Entry::fromJson(const ordered_json& map)
{
    if (!map.is_object()) {
        return invalid("an entry is not an object");
    }
    auto kind = requireInteger(map, "entry_type");
    auto modified = requireInteger(map, "modified_time");
    auto name = requireText(map, "name");
    auto size = requireInteger(map, "size");
    // All four keys have been read by now; the list order decides which error is reported. With
    // both name and size wrong, the caller hears about name.
    for (const CoreError* error : {kind ? nullptr : &kind.error(), modified ? nullptr : &modified.error(),
                                   name ? nullptr : &name.error(), size ? nullptr : &size.error()}) {
        if (error != nullptr) {
            return *error;
        }
    }
    Entry entry;
    entry.entryKind = *kind;
    entry.modifiedAt = *modified;
    entry.name = std::move(name).value();
    entry.size = *size;
    return entry;
}

const char* sortByText(SortBy sortBy)
{
    switch (sortBy) {
    case SortBy::name:
        return "Name";
    case SortBy::type:
        return "Type";
    case SortBy::modified:
        return "Modified";
    case SortBy::size:
        return "Size";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Name";
}

std::vector<EntryPtr> sortEntries(const std::vector<EntryPtr>& entries, SortBy sortBy, bool ascending)
{
    std::vector<EntryPtr> out;
    out.reserve(entries.size());
    if (sortBy == SortBy::modified) {
        out = entries;
        // Here ascending means newest first, and directories mix with files. The raw seconds are
        // compared, so entries whose time is outside the date range still get a place.
        std::sort(out.begin(), out.end(),
                  [](const EntryPtr& a, const EntryPtr& b) { return a->modifiedAt > b->modifiedAt; });
        if (!ascending) {
            std::reverse(out.begin(), out.end());
        }
        return out;
    }
    std::vector<Keyed> directories;
    std::vector<Keyed> files;
    std::vector<EntryPtr> bySize;
    for (const auto& entry : entries) {
        // Drives count as neither files nor directories by kind; testing for "not a file" keeps
        // them in the result. This group is ordered by name even when files go by type or size.
        if (!entry->isFile()) {
            directories.push_back({entry, lowerText(entry->name)});
        } else if (sortBy == SortBy::size) {
            bySize.push_back(entry);
        } else {
            auto lower = lowerText(entry->name);
            files.push_back({entry, sortBy == SortBy::type ? typeKey(lower) : std::move(lower)});
        }
    }
    sortByKey(directories);
    sortByKey(files);
    // Largest first is the ascending order for sizes: 1, 100, 10 becomes 100, 10, 1. Either this
    // vector or files is empty, depending on sortBy, so appending both below adds each file once.
    std::sort(bySize.begin(), bySize.end(), [](const EntryPtr& a, const EntryPtr& b) { return a->size > b->size; });
    auto append = [&](auto first, auto last) {
        for (; first != last; ++first) {
            if constexpr (std::is_same_v<std::decay_t<decltype(*first)>, Keyed>) {
                out.push_back(first->entry);
            } else {
                out.push_back(*first);
            }
        }
    };
    if (ascending) {
        append(directories.begin(), directories.end());
        append(files.begin(), files.end());
        append(bySize.begin(), bySize.end());
    } else {
        // Each group is reversed on its own; reversing the finished list would put files ahead of
        // directories.
        append(directories.rbegin(), directories.rend());
        append(files.rbegin(), files.rend());
        append(bySize.rbegin(), bySize.rend());
    }
    return out;
}

CoreResult<FileDirectory> FileDirectory::fromJson(const ordered_json& map)
{
    if (!map.is_object()) {
        return invalid("a directory is not an object");
    }
    // The field is 64 bits wide but the accepted id is limited to 32, so 2147483648 fails the
    // listing.
    auto id =
        requireInteger(map, "id", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!id) {
        return id.error();
    }
    auto path = requireText(map, "path");
    if (!path) {
        return path.error();
    }
    const auto entries = map.find("entries");
    if (entries == map.end() || !entries->is_array()) {
        return invalid("key \"entries\" is not an array");
    }
    FileDirectory directory;
    directory.id = *id;
    directory.path = std::move(path).value();
    directory.entries.reserve(entries->size());
    for (const auto& element : *entries) {
        auto entry = Entry::fromJson(element);
        if (!entry) {
            return entry.error();
        }
        directory.entries.push_back(std::make_shared<Entry>(std::move(entry).value()));
    }
    return directory;
}

CoreResult<FileDirectory> FileDirectory::fromJsonText(const std::string& text)
{
    // The false argument turns exceptions off: malformed text yields a discarded value, which the
    // next check turns into an error.
    auto json = ordered_json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return invalid("the listing is no JSON");
    }
    return fromJson(json);
}

void FileDirectory::format(bool isWindows, std::optional<SortBy> sortBy)
{
    for (auto& entry : entries) {
        // Writes through the shared pointer, so a copy of this listing, which holds the same
        // entries, sees the new path too. The listing's own path must be set first.
        entry->path = PathUtil::join(path, entry->name, isWindows);
    }
    if (sortBy) {
        changeSortStyle(*sortBy);
    }
}

void FileDirectory::changeSortStyle(SortBy sortBy, bool ascending)
{
    entries = sortEntries(entries, sortBy, ascending);
}

void FileDirectory::clear()
{
    entries.clear();
    id = 0;
    path.clear();
}

void SelectedItems::add(const EntryPtr& entry)
{
    if (entry->isDrive()) {
        return;
    }
    const auto& current = items.get();
    // Compares pointers, not paths: adding the same object twice has no effect, but two objects
    // for one path would both be kept.
    if (std::find(current.begin(), current.end(), entry) == current.end()) {
        items.append(entry);
    }
}

bool SelectedItems::valid() const
{
    // Drives have to be checked for again because selectAll stores what it is given, without the
    // filter in add. An empty selection is not valid.
    const auto& current = items.get();
    return std::any_of(current.begin(), current.end(), [](const EntryPtr& e) { return !e->isDrive(); });
}

void SelectedItems::reconcile(const std::vector<EntryPtr>& newEntries)
{
    if (items.empty()) {
        return;
    }
    // Keys are views into the paths of newEntries and values point at its elements, so newEntries
    // must stay unchanged while the map is in use. If two entries share a path, the later one
    // wins.
    std::unordered_map<std::string_view, const EntryPtr*> byPath;
    byPath.reserve(newEntries.size());
    for (const auto& entry : newEntries) {
        byPath.insert_or_assign(entry->path, &entry);
    }
    std::vector<EntryPtr> kept;
    for (const auto& old : items.get()) {
        const auto it = byPath.find(old->path);
        // Compares the exact kind, not just file against directory, so a change from 0 to 1 also
        // drops the entry.
        if (it != byPath.end() && (*it->second)->entryKind == old->entryKind) {
            kept.push_back(*it->second);
        }
    }
    // The result is built aside and set once, so the loop does not walk a list that is being
    // changed and observers are not told of half-finished states. The old selection order is kept.
    items.set(std::move(kept));
}

} // namespace ui::ft

#pragma once

// The records both panes describe a directory with: one entry, one listing, a pane's options and
// the pair of both; the sort of a listing and a pane's selection. Listings come from the core's
// directory JSON, read strictly: a key missing or of another type fails the whole listing.
// Entries are shared: "the same entry" is the same object.

#include <core_result.h>
#include <rx.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui::ft {

// The code of a listing that breaks the directory JSON rules.
inline constexpr const char* kInvalidListing = "INVALID_LISTING";

struct Entry
{
    // 0, 1 and 2 are directories, 3 a drive, 4 and above a file.
    std::int64_t entryKind = 4;
    std::int64_t modifiedAt = 0;
    std::string name;
    std::string path;
    std::int64_t size = 0;

    bool isDirectory() const { return entryKind < 3; }
    bool isDrive() const { return entryKind == 3; }
    bool isFile() const { return entryKind >= 4; }

    // Milliseconds since the epoch of the modification time; none outside the date range.
    std::optional<std::int64_t> lastModified() const;

    static CoreResult<Entry> fromJson(const nlohmann::ordered_json& map);
};

using EntryPtr = std::shared_ptr<Entry>;

enum class SortBy
{
    name,
    type,
    modified,
    size,
};

// "Name", "Type", "Modified", "Size".
const char* sortByText(SortBy sortBy);

// The new order of a listing: directories (and drives) before files, except by `modified`.
// Not stable: entries that compare equal keep no defined order.
std::vector<EntryPtr> sortEntries(const std::vector<EntryPtr>& entries, SortBy sortBy, bool ascending);

struct FileDirectory
{
    std::vector<EntryPtr> entries;
    std::int64_t id = 0;
    std::string path;

    static CoreResult<FileDirectory> fromJson(const nlohmann::ordered_json& map);
    // A JSON text of one directory object; a text that is no JSON fails like a wrong key.
    static CoreResult<FileDirectory> fromJsonText(const std::string& text);

    // Sets every entry's path to the join of this path and its name; then sorts ascending.
    void format(bool isWindows, std::optional<SortBy> sortBy = std::nullopt);
    void changeSortStyle(SortBy sortBy, bool ascending = true);
    void clear();
};

using FileDirectoryPtr = std::shared_ptr<FileDirectory>;

struct DirectoryOptions
{
    std::string home;
    bool showHidden = false;
    bool isWindows = false;

    void clear() { *this = DirectoryOptions{}; }
    bool operator==(const DirectoryOptions&) const = default;
};

// One pane's current listing and options, as the other pane sees them.
struct DirectoryData
{
    FileDirectoryPtr directory;
    DirectoryOptions options;
};

class SelectedItems
{
public:
    explicit SelectedItems(bool isLocal)
        : isLocal(isLocal)
    {}

    const bool isLocal;
    RxList<EntryPtr> items;

    void add(const EntryPtr& entry);
    void remove(const EntryPtr& entry) { items.remove(entry); }
    void clear() { items.clear(); }
    void selectAll(const std::vector<EntryPtr>& entries) { items.set(entries); }
    // Something selected that is not a drive.
    bool valid() const;
    // After a re-read: each selected entry becomes the new entry of its path, kept only when its
    // kind did not change.
    void reconcile(const std::vector<EntryPtr>& newEntries);
};

} // namespace ui::ft

#pragma once

// The address-book panel's rules that hold no widget: which peers the selected tags show, the
// order of the tag chips and of the book selector's items, the tag-header menu's entries, the
// permission row's icons, and how the Add-Tag text becomes names.

#include <ab_answers.h>

#include <QString>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace ui {

// A peer passes when nothing is selected; "Untagged" shows peers without tags; the other selected
// names must all be among the peer's tags (intersection) or at least one of them. The selection is
// read once into a set, so that a book's thousands of peers each cost a few look-ups.
class TagFilter
{
public:
    TagFilter(const std::vector<std::string>& selected, bool intersection);
    bool hit(const std::vector<std::string>& peerTags) const;

private:
    std::unordered_set<std::string> named_;
    bool any_ = false;
    bool untagged_ = false;
    bool intersection_ = false;
};

bool hitTag(const std::vector<std::string>& selected, const std::vector<std::string>& peerTags, bool intersection);

// "Untagged" first, then the book's tags, sorted by code units when `sort` holds.
std::vector<std::string> abTagNames(std::vector<std::string> bookTags, bool sort);

// The selector's items: "My address book" first, the others by their lower-cased names; an empty
// string marks the separator after the personal book when more items follow.
std::vector<std::string> abBookSelectorItems(std::vector<std::string> names);

// The names of an Add-Tag text, split at runs of Unicode spaces, commas and semicolons; names left
// empty by separators at either end are dropped.
std::vector<std::string> splitTagNames(const QString& text);

// The tag-header menu's entries as their translation keys, an empty key for the divider. Legacy
// mode has the sort switch but neither the divider nor the web console; a book that cannot be
// written keeps only "Unselect all tags" and "Filter by intersection".
std::vector<std::string> abTagMenuEntries(bool legacyMode, bool writable);

// One icon of the permission row: its icon name and its tooltip, the translation key `label`
// followed by the untranslated `suffix`.
struct AbPermissionIcon
{
    std::string icon;
    std::string label;
    std::string suffix{};

    bool operator==(const AbPermissionIcon&) const = default;
};

// Empty in legacy mode; the personal icon, or the one of share rule 1, 2 or 3 (none for another
// rule), then the owner's icon with ": name" when the book has an owner.
std::vector<AbPermissionIcon> abPermissionIcons(bool legacyMode, bool personal, int rule, const std::string& owner);

// The first refused name: "Untagged" when it occurs, else the translated one when it occurs.
std::optional<std::string> refusedTagName(const std::vector<std::string>& names, const std::string& translatedUntagged);

} // namespace ui

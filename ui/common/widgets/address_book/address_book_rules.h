#pragma once

// The address-book panel's rules that hold no widget: which peers the selected tags show, the
// order of the tag chips and of the book selector's items, and how the Add-Tag text becomes names.

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace ui {

inline constexpr const char* kUntaggedTag = "Untagged";
inline constexpr const char* kPersonalBookName = "My address book";

// A peer passes when nothing is selected; "Untagged" shows peers without tags; the other selected
// names must all be among the peer's tags (intersection) or at least one of them.
bool hitTag(const std::vector<std::string>& selected, const std::vector<std::string>& peerTags, bool intersection);

// "Untagged" first, then the book's tags, sorted by code units when `sort` holds.
std::vector<std::string> abTagNames(std::vector<std::string> bookTags, bool sort);

// The selector's items: "My address book" first, the others by their lower-cased names; an empty
// string marks the separator after the personal book when more items follow.
std::vector<std::string> abBookSelectorItems(std::vector<std::string> names);

// The names of an Add-Tag text, split at runs of Unicode spaces, commas and semicolons; names left
// empty by separators at either end are dropped.
std::vector<std::string> splitTagNames(const QString& text);

// The first refused name: "Untagged" when it occurs, else the translated one when it occurs.
std::optional<std::string> refusedTagName(const std::vector<std::string>& names, const std::string& translatedUntagged);

} // namespace ui

/*
 * Holds the address-book panel's decisions as functions of their arguments, so they can be tested
 * without widgets. TagFilter splits a selection into the "Untagged" flag and a set of names once,
 * then judges any number of peers; hitTag does both for a single peer. The other functions build
 * lists for the panel or turn typed text into tag names and look for a refused one.
 */
#include "address_book_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <string_view>

namespace ui {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string lower(const std::string& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

} // namespace

TagFilter::TagFilter(const std::vector<std::string>& selected, bool intersection)
    : any_(!selected.empty())
    , intersection_(intersection)
{
    for (const auto& tag : selected) {
        if (tag == kUntaggedTag)
            untagged_ = true;
        else
            named_.insert(tag);
    }
}

bool TagFilter::hit(const std::vector<std::string>& peerTags) const
{
    if (!any_)
        return true;
    // "Untagged" is settled first and in both modes: with "Untagged" and "x" selected, a peer
    // without tags passes even in intersection, and a tagged peer is judged by "x" alone.
    if (untagged_) {
        if (peerTags.empty())
            return true;
        // Without this, intersection would compare zero carried names with zero selected ones and
        // pass tagged peers.
        if (named_.empty())
            return false;
    }
    if (!intersection_)
        return std::any_of(peerTags.begin(), peerTags.end(), [&](const std::string& tag) { return named_.count(tag); });
    // Every selected name among the peer's tags: count the distinct ones it carries. Fewer tags than
    // names cannot hold them all, which settles most peers without a look-up.
    if (peerTags.size() < named_.size())
        return false;
    // The views point into peerTags, which outlives the set. Being a set, it counts a repeated tag
    // once: "x", "x" against the names "x" and "y" gives 1 of 2, so the peer is hidden.
    std::unordered_set<std::string_view> carried;
    for (const auto& tag : peerTags)
        if (named_.count(tag))
            carried.insert(tag);
    return carried.size() == named_.size();
}

bool hitTag(const std::vector<std::string>& selected, const std::vector<std::string>& peerTags, bool intersection)
{
    return TagFilter(selected, intersection).hit(peerTags);
}

std::vector<std::string> abTagNames(std::vector<std::string> bookTags, bool sort)
{
    // UTF-16 code units, which order supplementary characters apart from UTF-8 bytes.
    if (sort)
        std::stable_sort(bookTags.begin(), bookTags.end(), [](const std::string& a, const std::string& b) {
            return QString::fromStdString(a) < QString::fromStdString(b);
        });
    bookTags.insert(bookTags.begin(), kUntaggedTag);
    return bookTags;
}

std::vector<std::string> abBookSelectorItems(std::vector<std::string> names)
{
    auto personal = std::find(names.begin(), names.end(), kPersonalAddressBookName);
    const bool hadPersonal = personal != names.end();
    // Only the first match is taken out; a further book of that name is sorted among the others.
    if (hadPersonal)
        names.erase(personal);
    // Stable, so names that differ only in case keep their given order.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    if (hadPersonal) {
        // Both inserts go to the front, so the separator goes in first and the personal name then
        // lands ahead of it: "b", "My address book", "A" becomes "My address book", "", "A", "b".
        if (!names.empty())
            names.insert(names.begin(), std::string());
        names.insert(names.begin(), kPersonalAddressBookName);
    }
    return names;
}

std::vector<std::string> abTagMenuEntries(bool legacyMode, bool writable)
{
    std::vector<std::string> entries;
    if (writable) {
        entries.emplace_back("Add ID");
        entries.emplace_back("Add Tag");
    }
    entries.emplace_back("Unselect all tags");
    if (legacyMode)
        entries.emplace_back("Sort tags");
    if (writable)
        entries.emplace_back("Sync with recent sessions");
    entries.emplace_back("Filter by intersection");
    if (!legacyMode && writable) {
        entries.emplace_back();
        entries.emplace_back("ab_web_console_tip");
    }
    return entries;
}

std::vector<AbPermissionIcon> abPermissionIcons(bool legacyMode, bool personal, int rule, const std::string& owner)
{
    std::vector<AbPermissionIcon> icons;
    // Legacy mode leaves before the owner is looked at, so not even the owner's icon appears.
    if (legacyMode)
        return icons;
    if (personal)
        icons.push_back({"cloud_off", "Personal"});
    else if (rule == 1)
        icons.push_back({"visibility", "Read-only"});
    else if (rule == 2)
        icons.push_back({"edit", "Read/Write"});
    else if (rule == 3)
        icons.push_back({"security", "Full Control"});
    if (!owner.empty())
        icons.push_back({"person", "Owner", ": " + owner});
    return icons;
}

std::vector<std::string> splitTagNames(const QString& text)
{
    // The Unicode option makes \s match a no-break space too. The + takes a mixed run such as ", "
    // as one separator.
    static const QRegularExpression separators("[\\s,;\\n]+", QRegularExpression::UseUnicodePropertiesOption);
    std::vector<std::string> names;
    for (const auto& part : text.trimmed().split(separators, Qt::SkipEmptyParts))
        names.push_back(part.toStdString());
    return names;
}

std::optional<std::string> refusedTagName(const std::vector<std::string>& names, const std::string& translatedUntagged)
{
    // The refused names form the outer loop, so "Untagged" is reported even when the translation
    // stands earlier in the list. Names compare whole and with case.
    for (const std::string& refused : {std::string(kUntaggedTag), translatedUntagged})
        if (contains(names, refused))
            return refused;
    return std::nullopt;
}

} // namespace ui

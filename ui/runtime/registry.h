#pragma once

// The service locator of one UI instance: values registered by type and tag, so that the
// models, pages and toolbars of one peer share state without holding each other.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

namespace ui {

// A tag as looked up: the whole tag, or a fixed prefix and an id read as if they were joined, so
// that a per-peer lookup builds no tag (one allocation for every tag over 15 bytes).
class TagView
{
public:
    TagView() = default;
    TagView(std::string_view tag)
        : m_head(tag)
    {}
    TagView(const std::string& tag)
        : m_head(tag)
    {}
    TagView(const char* tag)
        : m_head(tag)
    {}
    TagView(std::string_view prefix, std::string_view id)
        : m_head(prefix)
        , m_tail(id)
    {}

    // The three-way order of `whole` against the joined tag.
    int orderOf(std::string_view whole) const
    {
        if (const int head = whole.compare(0, m_head.size(), m_head); head != 0) {
            return head;
        }
        return whole.substr(m_head.size()).compare(m_tail);
    }

private:
    std::string_view m_head;
    std::string_view m_tail;
};

class Registry
{
public:
    // Registers `value` under (T, tag), replacing a removable entry of the same key.
    // A permanent entry stays for the life of the instance: put and remove leave it alone.
    template <class T>
    std::shared_ptr<T> put(const std::string& tag, std::shared_ptr<T> value, bool permanent = false)
    {
        auto& entry = m_entries[Key{std::type_index(typeid(T)), tag}];
        if (entry.value && entry.permanent) {
            return std::static_pointer_cast<T>(entry.value);
        }
        entry.value = value;
        entry.permanent = permanent;
        return value;
    }

    // Empty when nothing of that type is registered under the tag.
    template <class T>
    std::shared_ptr<T> find(TagView tag = {}) const
    {
        auto it = m_entries.find(KeyView{std::type_index(typeid(T)), tag});
        if (it == m_entries.end()) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(it->second.value);
    }

    template <class T>
    bool isRegistered(TagView tag = {}) const
    {
        return m_entries.find(KeyView{std::type_index(typeid(T)), tag}) != m_entries.end();
    }

    // False when absent or permanent. Holders of the value keep it alive after removal.
    template <class T>
    bool remove(TagView tag = {})
    {
        auto it = m_entries.find(KeyView{std::type_index(typeid(T)), tag});
        if (it == m_entries.end() || it->second.permanent) {
            return false;
        }
        m_entries.erase(it);
        return true;
    }

    // The permanent value of (T, tag), made by `make` on first use: the per-instance singletons.
    template <class T, class Make>
    T& permanent(const std::string& tag, Make make)
    {
        if (auto existing = find<T>(tag)) {
            return *existing;
        }
        return *put<T>(tag, make(), true);
    }
    template <class T>
    T& permanent(const std::string& tag = {})
    {
        return permanent<T>(tag, [] { return std::make_shared<T>(); });
    }

    std::size_t size() const { return m_entries.size(); }
    // Drops every entry, permanent ones too: the instance's teardown, while what they use still lives.
    void clear() { m_entries.clear(); }

private:
    using Key = std::pair<std::type_index, std::string>;
    using KeyView = std::pair<std::type_index, TagView>;
    // Looked up by a view of the tag, so that a lookup copies no key; the order is the pair's.
    struct KeyLess
    {
        using is_transparent = void;
        bool operator()(const Key& a, const Key& b) const
        {
            return a.first != b.first ? a.first < b.first : a.second < b.second;
        }
        bool operator()(const Key& a, const KeyView& b) const
        {
            return a.first != b.first ? a.first < b.first : b.second.orderOf(a.second) < 0;
        }
        bool operator()(const KeyView& a, const Key& b) const
        {
            return a.first != b.first ? a.first < b.first : a.second.orderOf(b.second) > 0;
        }
    };
    struct Entry
    {
        std::shared_ptr<void> value;
        bool permanent = false;
    };
    std::map<Key, Entry, KeyLess> m_entries;
};

} // namespace ui

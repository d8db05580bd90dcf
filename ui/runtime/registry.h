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
    std::shared_ptr<T> find(std::string_view tag = {}) const
    {
        auto it = m_entries.find(KeyView{std::type_index(typeid(T)), tag});
        if (it == m_entries.end()) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(it->second.value);
    }

    template <class T>
    bool isRegistered(std::string_view tag = {}) const
    {
        return m_entries.find(KeyView{std::type_index(typeid(T)), tag}) != m_entries.end();
    }

    // False when absent or permanent. Holders of the value keep it alive after removal.
    template <class T>
    bool remove(std::string_view tag = {})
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
    using KeyView = std::pair<std::type_index, std::string_view>;
    // Looked up by a view of the tag, so that a lookup copies no key; the order is the pair's.
    struct KeyLess
    {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            if (a.first != b.first) {
                return a.first < b.first;
            }
            return std::string_view(a.second) < std::string_view(b.second);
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

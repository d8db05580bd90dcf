#pragma once

// Observable state: a value that announces real changes through RxBase::changed().
// Views connect with themselves as context, so a subscription ends with its view.
// A list announces a change of its length or order through changed() and a change of items in
// place through RxListBase::itemsChanged(), so a list view updates those rows without refilling;
// each change is announced once, on one of the two.

#include <QObject>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

// moc takes no templates, so the one signal lives in this base.
class RxBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

template <class T>
class Rx : public RxBase
{
public:
    Rx() = default;
    explicit Rx(T initial)
        : m_value(std::move(initial))
    {}

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }

    // Equal values are not announced, so a two-way binding cannot loop.
    void set(T v)
    {
        if (!(v == m_value)) {
            m_value = std::move(v);
            Q_EMIT changed();
        }
    }

private:
    T m_value{};
};

// moc takes no templates either: the list's index-carrying signal lives here.
class RxListBase : public RxBase
{
    Q_OBJECT

public:
    using RxBase::RxBase;

Q_SIGNALS:
    // The `count` items from `first` on changed in place; the others and the length stay.
    void itemsChanged(qsizetype first, qsizetype count);
};

template <class T>
class RxList : public RxListBase
{
public:
    const std::vector<T>& get() const { return m_items; }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const T& operator[](std::size_t i) const { return m_items[i]; }

    void set(std::vector<T> items)
    {
        if (items != m_items) {
            m_items = std::move(items);
            Q_EMIT changed();
        }
    }
    void append(T item)
    {
        m_items.push_back(std::move(item));
        Q_EMIT changed();
    }
    // An equal value is not announced, as with Rx::set; an index past the end changes nothing.
    void replaceAt(std::size_t i, T item)
    {
        if (i < m_items.size() && !(item == m_items[i])) {
            m_items[i] = std::move(item);
            Q_EMIT itemsChanged(qsizetype(i), 1);
        }
    }
    // For items that changed behind the list (shared records): every row is re-read.
    void refresh()
    {
        if (!m_items.empty()) {
            Q_EMIT itemsChanged(0, qsizetype(m_items.size()));
        }
    }
    void removeAt(std::size_t i)
    {
        if (i < m_items.size()) {
            m_items.erase(m_items.begin() + std::ptrdiff_t(i));
            Q_EMIT changed();
        }
    }
    bool remove(const T& item)
    {
        auto it = std::find(m_items.begin(), m_items.end(), item);
        if (it == m_items.end()) {
            return false;
        }
        m_items.erase(it);
        Q_EMIT changed();
        return true;
    }
    void clear()
    {
        if (!m_items.empty()) {
            m_items.clear();
            Q_EMIT changed();
        }
    }

private:
    std::vector<T> m_items;
};

template <class K, class V>
class RxMap : public RxBase
{
public:
    const std::map<K, V>& get() const { return m_items; }
    std::size_t size() const { return m_items.size(); }
    bool contains(const K& key) const { return m_items.count(key) != 0; }
    std::optional<V> value(const K& key) const
    {
        auto it = m_items.find(key);
        if (it == m_items.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    void set(const K& key, V v)
    {
        auto it = m_items.find(key);
        if (it != m_items.end() && it->second == v) {
            return;
        }
        m_items.insert_or_assign(key, std::move(v));
        Q_EMIT changed();
    }
    bool remove(const K& key)
    {
        if (m_items.erase(key) == 0) {
            return false;
        }
        Q_EMIT changed();
        return true;
    }
    void clear()
    {
        if (!m_items.empty()) {
            m_items.clear();
            Q_EMIT changed();
        }
    }

private:
    std::map<K, V> m_items;
};

} // namespace ui

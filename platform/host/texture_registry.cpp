/*
 * Maps keys to texture sinks under one mutex, so lookups and changes may come from different
 * threads. A closed sink leaves the map but moves to a retired list, which keeps pointers given
 * out earlier valid.
 */
#include "texture_registry.h"

namespace host {

std::int64_t SinkTextureRegistry::create(std::int64_t key)
{
    std::lock_guard lock(m_mutex);
    // A key that is still open is refused with -1 and its sink stays as it is; after close the key
    // can be used again.
    if (m_open.count(key) != 0) {
        return -1;
    }
    m_open.emplace(key, std::make_shared<TextureSink>());
    return m_nextId++;
}

VarnoTextureSink* SinkTextureRegistry::pointerOf(std::int64_t key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(key);
    return it == m_open.end() ? nullptr : it->second->abi();
}

std::shared_ptr<TextureSink> SinkTextureRegistry::sinkOf(std::int64_t key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(key);
    return it == m_open.end() ? nullptr : it->second;
}

void SinkTextureRegistry::close(std::int64_t key)
{
    std::lock_guard lock(m_mutex);
    auto it = m_open.find(key);
    if (it == m_open.end()) {
        return;
    }
    it->second->close();
    // Kept: a core that still holds the pointer must find an inert sink, not freed memory.
    m_retired.push_back(std::move(it->second));
    // Erased last, since the iterator is needed to move the sink out.
    m_open.erase(it);
}

std::size_t SinkTextureRegistry::openCount() const
{
    std::lock_guard lock(m_mutex);
    return m_open.size();
}

std::size_t SinkTextureRegistry::retiredCount() const
{
    std::lock_guard lock(m_mutex);
    return m_retired.size();
}

} // namespace host

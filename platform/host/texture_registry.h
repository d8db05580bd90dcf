#pragma once

// Texture registries of the host: a pixel-buffer texture per key, whose sink pointer the core
// writes frames into, and a stand-in GPU registry whose output handle is such a sink too.
// Closed sinks stay allocated (and inert) until the registry goes away with the process.

#include "texture_sink.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace host {

class TextureRegistry
{
public:
    virtual ~TextureRegistry() = default;

    // A texture id for the key, -1 when the key is already open.
    virtual std::int64_t create(std::int64_t key) = 0;
    // The sink pointer the core is given, null for an unknown key.
    virtual VarnoTextureSink* pointerOf(std::int64_t key) = 0;
    // The sink behind a key, for the view that paints it.
    virtual std::shared_ptr<TextureSink> sinkOf(std::int64_t key) = 0;
    virtual void close(std::int64_t key) = 0;
};

// Pixel buffers and the GPU stand-in share this implementation; they differ in their name only.
class SinkTextureRegistry final : public TextureRegistry
{
public:
    std::int64_t create(std::int64_t key) override;
    VarnoTextureSink* pointerOf(std::int64_t key) override;
    std::shared_ptr<TextureSink> sinkOf(std::int64_t key) override;
    void close(std::int64_t key) override;

    std::size_t openCount() const;
    std::size_t retiredCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::int64_t, std::shared_ptr<TextureSink>> m_open;
    std::vector<std::shared_ptr<TextureSink>> m_retired;
    std::int64_t m_nextId = 1;
};

} // namespace host

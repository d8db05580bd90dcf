/*
 * Opens textures in the host's registries for the displays shown, hands their addresses to the
 * core and takes them back when a display goes away. A creation gets a key from the core, opens a
 * texture under it, gives the key to the display's control and then registers the address. A
 * destruction goes the other way: it registers 0, waits, and closes the key. These steps are
 * coroutines that hold their own texture but only a weak pointer to the session root, so each
 * begins by checking that the root is still there. The model's maps decide which textures exist,
 * and the -1 keys and `destroying` flags keep a destruction from running twice.
 */
#include "texture_model.h"

#include "ffi.h"
#include "shared_states.h"

#include <host_services.h>
#include <platform_ffi.h>
#include <texture_registry.h>
#include <ui_log.h>

namespace ui {

namespace {

// Every line this code logs goes under this target.
constexpr std::string_view kLogTarget = "ui::texture";
// Between telling the core a texture is gone and releasing it: the core's last write ends.
constexpr std::int64_t kUnregisterGraceMs = 100;

std::string text(bool value)
{
    return value ? "true" : "false";
}

// Takes any optional number; an unset one is written as "null", so a log line keeps its shape.
std::string optionalText(const auto& value)
{
    return value ? std::to_string(*value) : "null";
}

// A pointer of 0 withdraws the registration made earlier for the same session and display.
void registerPixelbuffer(FFI& root, const bridge::SessionId& session, int display, std::uintptr_t pointer)
{
    platformFFI(root.instance).registerPixelbufferTexture(session.toString(), display, pointer);
}

void registerGpu(FFI& root, const bridge::SessionId& session, int display, std::uintptr_t output)
{
    platformFFI(root.instance).registerGpuTexture(session.toString(), display, output);
}

} // namespace

void TextureControl::setTextureType(bool isGpu)
{
    isGpuTexture = isGpu;
    // The chosen kind counts even when it has no texture yet: with a pixel-buffer id of 7 and a
    // GPU id of -1, switching to GPU publishes -1 until setGpuTextureId() brings the real id.
    textureId.set(isGpu ? gpuTextureId : rgbaTextureId);
}

void TextureControl::setRgbaTextureId(std::int64_t id)
{
    rgbaTextureId = id;
    // While the GPU kind is chosen, the new id is only stored; it is published when the kind
    // changes back.
    textureId.set(isGpuTexture ? gpuTextureId : id);
}

void TextureControl::setGpuTextureId(std::int64_t id)
{
    gpuTextureId = id;
    textureId.set(isGpuTexture ? id : rgbaTextureId);
}

// --- Pixel-buffer textures.

Task<void> PixelbufferTexture::create(int index, bridge::SessionId session, std::weak_ptr<FFI> weak)
{
    auto self = shared_from_this();
    auto root = weak.lock();
    // The session ended before the creation got to run, so there is nothing to draw for.
    if (!root) {
        co_return;
    }
    display = index;
    auto key = callCore(root->instance, [](auto& core) { return core.getNextTextureKey(); });
    // The key stays at -1 on this path, which makes a later destroy() return at once.
    if (!key) {
        log::warn(kLogTarget, "getNextTextureKey failed: " + key.error().message);
        co_return;
    }
    textureKey = *key;
    sessionId = session;
    auto& registry = root->instance.host().pixelBufferTextures();
    textureId = registry.create(textureKey);
    // The registry refused the key. The control keeps its -1 and the core is given no address.
    if (textureId == -1) {
        co_return;
    }
    // The control gets the key, not the registry's answer, because sinks are looked up by key.
    root->textureModel.setRgbaTextureId(index, textureKey);
    const auto pointer = reinterpret_cast<std::uintptr_t>(registry.pointerOf(textureKey));
    registerPixelbuffer(*root, session, index, pointer);
    log::info(kLogTarget, "create pixelbuffer texture: peerId: " + root->id + " display:" + std::to_string(index) +
                              ", textureId:" + std::to_string(textureId) + ", texturePtr:" + std::to_string(pointer));
}

Task<void> PixelbufferTexture::destroy(bool unregisterFirst, std::weak_ptr<FFI> weak)
{
    // removeTextures() drops the map's pointer as soon as it has spawned this, so the coroutine
    // itself must own the texture across the wait.
    auto self = shared_from_this();
    auto root = weak.lock();
    // A second call during the wait is stopped by `destroying`, one after the end by the key of
    // -1, and one for a texture never created by the same -1.
    if (!root || destroying || textureKey == -1 || !sessionId) {
        co_return;
    }
    destroying = true;
    // Both are taken while the root is held, since the root may be gone after the wait. The
    // instance has to outlive the session for this reference to stay valid.
    UiInstance& instance = root->instance;
    const std::string peerId = root->id;
    if (unregisterFirst) {
        registerPixelbuffer(*root, *sessionId, display, 0);
        // Holding the root here would keep the whole session alive for the length of the wait.
        root.reset();
        co_await instance.delay(kUnregisterGraceMs);
    }
    // Only now may the sink go: the core was told 0 a grace period ago, or the caller chose not to
    // tell it at all.
    instance.host().pixelBufferTextures().close(textureKey);
    textureKey = -1;
    destroying = false;
    log::info(kLogTarget, "destroy pixelbuffer texture: peerId: " + peerId + " display:" + std::to_string(display) +
                              ", textureId:" + std::to_string(textureId));
}

// --- GPU textures.

Task<void> GpuTexture::create(int index, bridge::SessionId session, std::weak_ptr<FFI> weak)
{
    auto self = shared_from_this();
    auto root = weak.lock();
    // Returns before asking for a key, so a session without GPU rendering uses up none.
    if (!supported || !root) {
        co_return;
    }
    sessionId = session;
    display = index;
    // The host's GPU registry is keyed like the pixel-buffer one; the core hands out the keys.
    auto key = callCore(root->instance, [](auto& core) { return core.getNextTextureKey(); });
    if (!key) {
        log::warn(kLogTarget, "Failed to register gpu texture:" + key.error().message);
        co_return;
    }
    auto& registry = root->instance.host().gpuTextures();
    const std::int64_t answer = registry.create(*key);
    if (answer == -1) {
        log::warn(kLogTarget, "Failed to register gpu texture:key " + std::to_string(*key) + " is already open");
        co_return;
    }
    // Set only after the registry accepted the key. A refused creation leaves textureId at -1, so
    // destroy() will not touch that key.
    registeredId = answer;
    textureId = *key;
    root->textureModel.setGpuTextureId(index, textureId);
    // Without a sink the core is told nothing and `output` stays unset, which the log shows as
    // "null".
    if (auto* sink = registry.pointerOf(textureId)) {
        output = reinterpret_cast<std::uintptr_t>(sink);
        registerGpu(*root, session, index, *output);
    }
    log::info(kLogTarget, "create gpu texture: peerId: " + root->id + " display:" + std::to_string(index) +
                              ", textureId:" + std::to_string(answer) + ", output:" + optionalText(output));
}

Task<void> GpuTexture::destroy(bool unregisterFirst, std::weak_ptr<FFI> weak)
{
    auto self = shared_from_this();
    auto root = weak.lock();
    if (!root || destroying || !supported || !sessionId || textureId == -1) {
        co_return;
    }
    destroying = true;
    UiInstance& instance = root->instance;
    const std::string peerId = root->id;
    if (unregisterFirst) {
        registerGpu(*root, *sessionId, display, 0);
        // As with pixel buffers, the wait must not keep the session alive.
        root.reset();
        co_await instance.delay(kUnregisterGraceMs);
    }
    instance.host().gpuTextures().close(textureId);
    textureId = -1;
    destroying = false;
    log::info(kLogTarget, "destroy gpu texture: peerId: " + peerId + " display:" + std::to_string(display) +
                              ", textureId:" + optionalText(registeredId) + ", output:" + optionalText(output));
}

// --- The model.

TextureControl& TextureModel::ensureControl(int display)
{
    // Indexing adds an empty slot for a new display, filled just below. The returned reference
    // holds while other displays come and go, and ends when removeTextures() erases this one.
    auto& slot = m_controls[display];
    if (!slot) {
        slot = std::make_unique<TextureControl>();
    }
    return *slot;
}

void TextureModel::createTextures(FFI& root, int display)
{
    if (!m_pixelbufferTextures.contains(display)) {
        auto texture = std::make_shared<PixelbufferTexture>();
        // The entry is made before the creation runs, so asking again for the same display starts
        // nothing new. A creation that fails keeps its entry too and is not tried again until the
        // display is removed.
        m_pixelbufferTextures[display] = texture;
        m_tasks.spawn(texture->create(display, root.sessionId, parent), "creating a pixel-buffer texture");
    }
    if (!m_gpuTextures.contains(display)) {
        // The core's answer of the session's start.
        auto texture = std::make_shared<GpuTexture>(root.hasGpuTextureRender());
        m_gpuTextures[display] = texture;
        m_tasks.spawn(texture->create(display, root.sessionId, parent), "creating a GPU texture");
    }
}

void TextureModel::removeTextures(int display)
{
    // The control goes at once, while the textures stay open until their grace period is over.
    m_controls.erase(display);
    if (auto it = m_pixelbufferTextures.find(display); it != m_pixelbufferTextures.end()) {
        m_tasks.spawn(it->second->destroy(true, parent), "destroying a pixel-buffer texture");
        m_pixelbufferTextures.erase(it);
    }
    if (auto it = m_gpuTextures.find(display); it != m_gpuTextures.end()) {
        m_tasks.spawn(it->second->destroy(true, parent), "destroying a GPU texture");
        m_gpuTextures.erase(it);
    }
}

void TextureModel::updateCurrentDisplay(int display)
{
    auto root = parent.lock();
    if (!root) {
        return;
    }
    currentDisplay = display;
    const auto& pi = root->ffiModel.pi();
    // With three displays shown this makes textures for 0, 1 and 2. Nothing is removed on this
    // path.
    if (display == -1) {
        const int shown = int(pi.getCurDisplays().size());
        for (int i = 0; i < shown; ++i) {
            createTextures(*root, i);
        }
        return;
    }
    // The new display is set up before the old ones are withdrawn. With two displays and 1 asked
    // for, 1 is created and then 0 removed; indices at or above the peer's display count are not
    // visited.
    createTextures(*root, display);
    const int count = int(pi.displays.size());
    for (int i = 0; i < count; ++i) {
        if (i != display) {
            removeTextures(i);
        }
    }
}

void TextureModel::setTextureType(int display, bool isGpu)
{
    log::info(kLogTarget, "setTextureType: display=" + std::to_string(display) + ", isGpuTexture=" + text(isGpu));
    ensureControl(display).setTextureType(isGpu);
    auto root = parent.lock();
    if (!root || root->ffiModel.pi().isSupportMultiUiSession) {
        return;
    }
    // Such a peer draws only the display this window shows, whatever display the item names.
    auto current = CurrentDisplayState::find(root->instance.registry(), root->id);
    // Without a stored state, display 0 counts as the one shown.
    const int shown = current ? current->get() : 0;
    if (shown != display) {
        log::info(kLogTarget,
                  "setTextureType: currentDisplay=" + std::to_string(shown) + ", isGpuTexture=" + text(isGpu));
        // If 0 is shown and the item names 1, both controls now have the same kind.
        ensureControl(shown).setTextureType(isGpu);
    }
}

Task<void> TextureModel::onRemotePageDispose(bool closeSession)
{
    if (parent.expired()) {
        co_return;
    }
    // Copies: the maps may change while a destruction waits, and the last destruction can free
    // the session root that holds this model, so nothing of `this` is read after the first wait.
    const auto pixelbuffers = m_pixelbufferTextures;
    const auto gpus = m_gpuTextures;
    const std::weak_ptr<FFI> root = parent;
    // One wait after another: closing a session with one pixel-buffer and one GPU texture takes
    // two grace periods, 200 ms. The model's maps keep their entries, and a repeated disposal
    // passes over textures whose key is already -1.
    for (const auto& [display, texture] : pixelbuffers) {
        co_await texture->destroy(closeSession, root);
    }
    for (const auto& [display, texture] : gpus) {
        co_await texture->destroy(closeSession, root);
    }
}

} // namespace ui

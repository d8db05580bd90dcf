/*
 * Connects a UI instance to the core of its process: init binds the core's functions, opens the
 * global event stream and then makes the core's start-up calls in a fixed order. Each text from
 * the stream is parsed at once and handled in a task of its own, which runs the handlers
 * registered under the event's name or, when there are none, the fallback callback. Small events
 * pass their tree on through one spare slot. Until init has bound the core, the translation and
 * frame calls fall back to neutral results.
 */
#include "platform_ffi.h"

#include "event_json.h"

#include <ui_log.h>

#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::platform_ffi";

std::string failureText(const CoreError& error)
{
    return error.code + ": " + error.message;
}

// A failed core call inside init ends the guarded block.
template <class T>
void check(const CoreResult<T>& result)
{
    if (!result) {
        throw std::runtime_error(failureText(result.error()));
    }
}

} // namespace

PlatformFFI::PlatformFFI(UiInstance& instance, bridge::SymbolLookup lookup)
    : m_instance(instance)
    , m_lookup(std::move(lookup))
{}

// A remote window adds its id to the type: window 3 gives "remote,3", no window gives "remote,-1".
// Other types pass unchanged.
std::string PlatformFFI::streamArgument(const std::string& appType, std::optional<int> windowId)
{
    if (appType == "remote") {
        return "remote," + (windowId ? std::to_string(*windowId) : std::string("-1"));
    }
    return appType;
}

Task<void> PlatformFFI::init(std::string appType)
{
    m_appType = std::move(appType);
    log::info(kLogTarget, "initializing FFI " + m_appType);
    try {
        // The first step that throws skips the rest of runInit; what was bound before it stays in
        // use, so translate can still reach the core after a failed mainInit.
        co_await runInit();
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("initialize failed: ") + e.what());
    }
    m_version = getVersion();
}

Task<void> PlatformFFI::runInit()
{
    // Looked up by name and called directly by getRgba, apart from the typed binding below.
    m_frameAccessor = reinterpret_cast<RgbaAccessor>(m_lookup("session_get_rgba"));
    if (!m_frameAccessor) {
        throw std::runtime_error("symbol session_get_rgba not found");
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        // Not fatal: init goes on, and mainInit gets m_documentsDir as it stood.
        log::warn(kLogTarget, "Failed to get documents directory: no documents location");
    } else {
        m_documentsDir = documents.toStdString();
    }
    auto typed = bridge::TarnwickImpl::create(m_instance.bridgeInstance(), m_lookup);
    if (!typed) {
        throw std::runtime_error("the core's functions cannot be bound: " + typed.error().message);
    }
    m_core = std::move(typed).value();
    if (isMain()) {
        // The lambda captures nothing and takes the instance as a parameter: the task outlives the
        // lambda object, so captures would dangle after the first suspension, while parameters
        // live in the coroutine frame.
        m_instance.spawn(
            [](UiInstance& instance) -> Task<void> {
                auto started = co_await callCore(instance, [](auto& core) { return core.mainStartIpcUrlServer(); });
                if (!started) {
                    log::warn(kLogTarget, "mainStartIpcUrlServer failed: " + failureText(started.error()));
                }
            }(m_instance),
            "mainStartIpcUrlServer");
    }
    // Parsed here, on the GUI thread: a tree built on a core thread cost the GUI thread more in
    // cache misses and frees across threads than parsing the text does. One task per event,
    // started at once: a waiting handler does not hold back later events.
    auto onEvent = [this](const std::string& text) { m_instance.spawn(handleEvent(parseEvent(text)), "global event"); };
    // Opened before the awaited calls below, so events may be handled while init is still under
    // way.
    m_globalStream =
        m_core->startGlobalEventStream(streamArgument(m_appType, m_instance.windowId)).listen(std::move(onEvent));
    const std::string name = QSysInfo::machineHostName().toStdString();
    const std::string guid = QString::fromUtf8(QSysInfo::machineUniqueId()).toStdString();
    log::info(kLogTarget,
              "_appType:" + m_appType + ",info1-id:" + guid + ",info2-name:" + name + ",dir:" + m_documentsDir);
    auto& scheduler = m_instance.scheduler();
    if (m_instance.desktopType == DesktopType::cm) {
        check(co_await awaitCore(scheduler, m_core->cmInit()));
    }
    check(co_await awaitCore(scheduler, m_core->mainDeviceId(guid)));
    check(co_await awaitCore(scheduler, m_core->mainDeviceName(name)));
    // The typed methods fill the home directory and the custom client configuration themselves.
    check(co_await awaitCore(scheduler, m_core->mainSetHomeDir()));
    check(co_await awaitCore(scheduler, m_core->mainInit(m_documentsDir)));
}

// Tries the flat scanner first and the general parser second. A parse failure comes back as an
// error text rather than an exception, for handleEvent to log.
PlatformFFI::ParsedEvent PlatformFFI::parseEvent(const std::string& text)
{
    // A larger event's tree is not kept: its texts' buffers would stay held until the next one.
    constexpr std::size_t kRecycledEventBytes = 4096;
    const bool recyclable = text.size() <= kRecycledEventBytes;
    // The move leaves m_spareEvent null, which marks the slot as empty. An event that arrives
    // while another is still being handled therefore starts from a fresh tree.
    Event tree = std::move(m_spareEvent);
    if (parseFlatObject(text, tree)) {
        return {std::move(tree), {}, recyclable};
    }
    try {
        auto event = Event::parse(text);
        // Valid JSON such as [1] or 5 parses but has no members to look up, so it is refused here.
        if (!event.is_object()) {
            return {std::nullopt, "the event is not a JSON object"};
        }
        return {std::move(event), {}, recyclable};
    } catch (const std::exception& e) {
        return {std::nullopt, e.what()};
    }
}

// Takes the parsed event by value, so the tree lives in this coroutine's frame and the references
// given to handlers hold until the last one finishes.
Task<void> PlatformFFI::handleEvent(ParsedEvent parsed)
{
    try {
        if (!parsed.event) {
            throw std::runtime_error(parsed.error);
        }
        const auto& event = *parsed.event;
        // tryHandle without its own frame: one coroutine less for every event.
        if (auto handlers = handlersOf(event)) {
            // Handlers run one after another in list order; one that throws ends the loop, and the
            // rest do not see this event.
            for (const auto& [tag, handler] : *handlers) {
                co_await handler(event);
            }
        } else if (auto callback = m_eventCallback.lock(); callback && *callback) {
            // The locked pointer keeps the callback alive across the await, even if its owner lets
            // go meanwhile.
            co_await (*callback)(event);
        }
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("json.decode fail(): ") + e.what());
    }
    // Reached after a handler failure too. With overlapping events the first to finish fills the
    // slot, and later trees are dropped.
    if (parsed.recyclable && m_spareEvent.is_null()) {
        m_spareEvent = std::move(*parsed.event);
    }
}

std::shared_ptr<const PlatformFFI::HandlerList>* PlatformFFI::entryOf(const std::string& name)
{
    for (auto& [eventName, handlers] : m_eventHandlers) {
        if (eventName == name) {
            return &handlers;
        }
    }
    return nullptr;
}

// False only when the tag is already taken and replace is not set; the handler there then stays.
bool PlatformFFI::registerEventHandler(const std::string& name, const std::string& tag, Handler handler, bool replace)
{
    log::debug(kLogTarget, "registerEventHandler " + name + " " + tag);
    auto* entry = entryOf(name);
    if (!entry) {
        m_eventHandlers.emplace_back(name, std::make_shared<const HandlerList>(HandlerList{{tag, std::move(handler)}}));
        return true;
    }
    // Changes go into a copy that then takes the entry's place, because an event being handled may
    // still be walking the old list.
    auto handlers = std::make_shared<HandlerList>(**entry);
    auto existing = std::find_if(handlers->begin(), handlers->end(), [&](const auto& h) { return h.first == tag; });
    if (existing != handlers->end()) {
        if (!replace) {
            return false;
        }
        // A replaced handler keeps its position, and so its turn in the order.
        existing->second = std::move(handler);
    } else {
        handlers->emplace_back(tag, std::move(handler));
    }
    *entry = std::move(handlers);
    return true;
}

void PlatformFFI::unregisterEventHandler(const std::string& name, const std::string& tag)
{
    log::debug(kLogTarget, "unregisterEventHandler " + name + " " + tag);
    if (auto* entry = entryOf(name)) {
        auto handlers = std::make_shared<HandlerList>(**entry);
        // Removing the last handler leaves an empty list under the name; handlersOf treats that as
        // none, so such events go to the fallback again.
        std::erase_if(*handlers, [&](const auto& h) { return h.first == tag; });
        *entry = std::move(handlers);
    }
}

// Null sends the event to the fallback: it has no name, or nothing is registered under it. A name
// of another type throws instead, so neither handlers nor fallback get that event.
std::shared_ptr<const PlatformFFI::HandlerList> PlatformFFI::handlersOf(const Event& event)
{
    auto it = event.find("name");
    if (it == event.end()) {
        return nullptr;
    }
    if (!it->is_string()) {
        throw std::runtime_error("the event's name is not a text");
    }
    auto* entry = entryOf(it->get_ref<const std::string&>());
    if (!entry || (*entry)->empty()) {
        return nullptr;
    }
    // The list as it is now, shared rather than copied: a handler may register or unregister
    // while the others wait their turn, which replaces the list and leaves this one intact.
    return *entry;
}

// The caller must keep the event alive until this finishes, and gets any exception a handler
// throws.
Task<bool> PlatformFFI::tryHandle(const Event& event)
{
    auto handlers = handlersOf(event);
    if (!handlers) {
        co_return false;
    }
    for (const auto& [tag, handler] : *handlers) {
        co_await handler(event);
    }
    co_return true;
}

// Falls back to the name itself when the core is not bound or the call fails, so there is always a
// text to show.
std::string PlatformFFI::translate(const std::string& name, const std::string& locale)
{
    if (!m_core) {
        return name;
    }
    auto text = m_core->translate(name, locale);
    if (!text) {
        log::debug(kLogTarget, "translate failed: " + text.error().code + ": " + text.error().message);
        return name;
    }
    return std::move(*text);
}

std::uint64_t PlatformFFI::getRgbaSize(const std::string& sessionId, std::int32_t display)
{
    auto id = bridge::SessionId::parse(sessionId);
    // The sign is checked before the cast to an unsigned size, where -1 would become a huge
    // display index. Zero stands for every failure.
    if (!m_core || !id || display < 0) {
        return 0;
    }
    return m_core->sessionGetRgbaSize(*id, std::size_t(display)).value_or(0);
}

// The result is a view of the core's own memory, not a copy. The size is taken as given, so it
// must not exceed the frame the core holds.
std::optional<std::span<const std::uint8_t>> PlatformFFI::getRgba(const std::string& sessionId, std::int32_t display,
                                                                  std::size_t size)
{
    if (!m_frameAccessor) {
        return std::nullopt;
    }
    // Our own NUL-terminated copy of the id, freed on every path when it goes out of scope.
    auto id = std::make_unique<char[]>(sessionId.size() + 1);
    std::memcpy(id.get(), sessionId.c_str(), sessionId.size() + 1);
    const std::uint8_t* frame = m_frameAccessor(id.get(), display);
    if (!frame) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(frame, size);
}

// A session id text the bridge cannot read, or a negative display, never reaches the core.
void PlatformFFI::nextRgba(const std::string& sessionId, std::int32_t display)
{
    if (auto id = bridge::SessionId::parse(sessionId); m_core && id && display >= 0) {
        (void)m_core->sessionNextRgba(*id, std::size_t(display));
    }
}

void PlatformFFI::registerGpuTexture(const std::string& sessionId, std::int32_t display, std::uintptr_t ptr)
{
    if (auto id = bridge::SessionId::parse(sessionId); m_core && id && display >= 0) {
        (void)m_core->sessionRegisterGpuTexture(*id, std::size_t(display), std::size_t(ptr));
    }
}

void PlatformFFI::registerPixelbufferTexture(const std::string& sessionId, std::int32_t display, std::uintptr_t ptr)
{
    if (auto id = bridge::SessionId::parse(sessionId); m_core && id && display >= 0) {
        (void)m_core->sessionRegisterPixelbufferTexture(*id, std::size_t(display), std::size_t(ptr));
    }
}

std::string PlatformFFI::getVersion()
{
    // Fixed at build time, so init can set the version even when binding the core failed.
    return VARNO_APP_VERSION;
}

PlatformFFI& platformFFI(UiInstance& instance)
{
    // Only the instance is passed, so the symbol lookup is the constructor's default.
    return instance.registry().permanent<PlatformFFI>({}, [&] { return std::make_shared<PlatformFFI>(instance); });
}

} // namespace ui

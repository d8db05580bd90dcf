#include "platform_ffi.h"

#include "tarnwick_core_calls.h"

#include <ui_log.h>

#include <QStandardPaths>
#include <QSysInfo>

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

PlatformFFI::PlatformFFI(UiInstance& instance, CoreBinding binding)
    : m_instance(instance)
    , m_binding(std::move(binding))
{}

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
        co_await runInit();
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("initialize failed: ") + e.what());
    }
    m_version = getVersion();
}

Task<void> PlatformFFI::runInit()
{
    if (m_binding.lookupSessionGetRgba) {
        m_frameAccessor = m_binding.lookupSessionGetRgba();
    } else if (void* symbol = bridge::processLookup()("session_get_rgba")) {
        using SessionGetRgba = std::uint8_t* (*)(const char*, std::int32_t);
        auto accessor = reinterpret_cast<SessionGetRgba>(symbol);
        m_frameAccessor = [accessor](const char* id, std::int32_t display) { return accessor(id, display); };
    }
    if (!m_frameAccessor) {
        throw std::runtime_error("symbol session_get_rgba not found");
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        log::warn(kLogTarget, "Failed to get documents directory: no documents location");
    } else {
        m_documentsDir = documents.toStdString();
    }
    auto typed = bridge::TarnwickImpl::create(m_instance.bridgeInstance(), bridge::processLookup());
    if (typed) {
        m_tarnwick = std::move(typed).value();
    } else {
        log::debug(kLogTarget, "the core's exported functions are not in this process: " + typed.error().message);
    }
    // The binding's own calls when it brings them (the demo profile, the tests' core); else the
    // typed API over the core's functions.
    if (m_binding.makeCalls) {
        m_ffiBind = m_binding.makeCalls(m_instance.scheduler());
    } else if (m_tarnwick) {
        m_ffiBind = std::make_unique<TarnwickCoreCalls>(*m_tarnwick);
    }
    if (!m_ffiBind) {
        throw std::runtime_error("the core's functions cannot be bound");
    }
    if (isMain()) {
        m_instance.spawn(
            [](CoreCalls& core) -> Task<void> {
                auto started = co_await core.mainStartIpcUrlServer();
                if (!started) {
                    log::warn(kLogTarget, "mainStartIpcUrlServer failed: " + failureText(started.error()));
                }
            }(*m_ffiBind),
            "mainStartIpcUrlServer");
    }
    // One task per event, started at once: a waiting handler does not hold back later events.
    auto onText = [this](std::string text) { m_instance.spawn(handleEventText(std::move(text)), "global event"); };
    const std::string argument = streamArgument(m_appType, m_instance.windowId);
    if (m_tarnwick) {
        m_globalStream = m_tarnwick->startGlobalEventStream(argument).listen(onText);
    } else {
        m_ffiBind->startGlobalEventStream(argument, onText);
    }
    const std::string name = QSysInfo::machineHostName().toStdString();
    const std::string guid = QString::fromUtf8(QSysInfo::machineUniqueId()).toStdString();
    log::info(kLogTarget,
              "_appType:" + m_appType + ",info1-id:" + guid + ",info2-name:" + name + ",dir:" + m_documentsDir);
    if (m_instance.desktopType == DesktopType::cm) {
        check(co_await m_ffiBind->cmInit());
    }
    check(co_await m_ffiBind->mainDeviceId(guid));
    check(co_await m_ffiBind->mainDeviceName(name));
    check(co_await m_ffiBind->mainSetHomeDir(m_homeDir));
    check(co_await m_ffiBind->mainInit(m_documentsDir, ""));
}

Task<void> PlatformFFI::handleEventText(std::string text)
{
    try {
        auto event = Event::parse(text);
        if (!event.is_object()) {
            throw std::runtime_error("the event is not a JSON object");
        }
        const bool handled = co_await tryHandle(event);
        if (!handled) {
            if (auto callback = m_eventCallback.lock(); callback && *callback) {
                co_await (*callback)(event);
            }
        }
    } catch (const std::exception& e) {
        log::error(kLogTarget, std::string("json.decode fail(): ") + e.what());
    }
}

std::vector<std::pair<std::string, PlatformFFI::Handler>>* PlatformFFI::entryOf(const std::string& name)
{
    for (auto& [eventName, handlers] : m_eventHandlers) {
        if (eventName == name) {
            return &handlers;
        }
    }
    return nullptr;
}

bool PlatformFFI::registerEventHandler(const std::string& name, const std::string& tag, Handler handler, bool replace)
{
    log::debug(kLogTarget, "registerEventHandler " + name + " " + tag);
    auto* entry = entryOf(name);
    if (!entry) {
        m_eventHandlers.emplace_back(name, std::vector<std::pair<std::string, Handler>>{{tag, std::move(handler)}});
        return true;
    }
    for (auto& [existing, h] : *entry) {
        if (existing == tag) {
            if (!replace) {
                return false;
            }
            h = std::move(handler);
            return true;
        }
    }
    entry->emplace_back(tag, std::move(handler));
    return true;
}

void PlatformFFI::unregisterEventHandler(const std::string& name, const std::string& tag)
{
    log::debug(kLogTarget, "unregisterEventHandler " + name + " " + tag);
    if (auto* entry = entryOf(name)) {
        std::erase_if(*entry, [&](const auto& h) { return h.first == tag; });
    }
}

Task<bool> PlatformFFI::tryHandle(const Event& event)
{
    auto it = event.find("name");
    if (it == event.end()) {
        co_return false;
    }
    if (!it->is_string()) {
        throw std::runtime_error("the event's name is not a text");
    }
    auto* entry = entryOf(it->get<std::string>());
    if (!entry || entry->empty()) {
        co_return false;
    }
    // A copy: a handler may register or unregister while the others wait their turn.
    auto handlers = *entry;
    for (auto& [tag, handler] : handlers) {
        co_await handler(event);
    }
    co_return true;
}

std::string PlatformFFI::translate(const std::string& name, const std::string& locale)
{
    if (!m_ffiBind) {
        return name;
    }
    auto text = m_ffiBind->translate(name, locale);
    if (!text) {
        log::debug(kLogTarget, "translate failed: " + failureText(text.error()));
        return name;
    }
    return std::move(*text);
}

std::uint64_t PlatformFFI::getRgbaSize(const std::string& sessionId, std::int32_t display)
{
    if (m_tarnwick) {
        auto id = bridge::SessionId::parse(sessionId);
        if (!id || display < 0) {
            return 0;
        }
        return m_tarnwick->sessionGetRgbaSize(*id, std::size_t(display)).value_or(0);
    }
    if (!m_ffiBind) {
        return 0;
    }
    return m_ffiBind->sessionGetRgbaSize(sessionId, display).value_or(0);
}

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

void PlatformFFI::nextRgba(const std::string& sessionId, std::int32_t display)
{
    if (m_tarnwick) {
        if (auto id = bridge::SessionId::parse(sessionId); id && display >= 0) {
            (void)m_tarnwick->sessionNextRgba(*id, std::size_t(display));
        }
        return;
    }
    if (m_ffiBind) {
        (void)m_ffiBind->sessionNextRgba(sessionId, display);
    }
}

void PlatformFFI::registerGpuTexture(const std::string& sessionId, std::int32_t display, std::uintptr_t ptr)
{
    if (m_ffiBind) {
        (void)m_ffiBind->sessionRegisterGpuTexture(sessionId, display, ptr);
    }
}

void PlatformFFI::registerPixelbufferTexture(const std::string& sessionId, std::int32_t display, std::uintptr_t ptr)
{
    if (m_ffiBind) {
        (void)m_ffiBind->sessionRegisterPixelbufferTexture(sessionId, display, ptr);
    }
}

std::string PlatformFFI::getVersion()
{
    return VARNO_APP_VERSION;
}

PlatformFFI& platformFFI(UiInstance& instance)
{
    return instance.registry().permanent<PlatformFFI>({}, [&] {
        auto binding = instance.registry().find<CoreBinding>();
        return std::make_shared<PlatformFFI>(instance, binding ? *binding : CoreBinding{});
    });
}

} // namespace ui

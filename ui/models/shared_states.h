#pragma once

// Per-peer observable values in the instance's registry, under a fixed prefix and the peer id,
// so the session models, pages, tab strip and toolbars of one peer share them without holding
// each other. `find` answers empty for a tag that is not registered.

#include <connection_type.h>
#include <registry.h>
#include <rx.h>

#include <memory>
#include <string>

namespace ui {

template <class Derived, class T>
class PeerState
{
public:
    using Value = Rx<T>;

    static std::string tag(const std::string& peerId) { return Derived::kPrefix + peerId; }
    // The same tag for a lookup, not joined.
    static TagView tagView(const std::string& peerId) { return TagView(Derived::kPrefix, peerId); }

    // Registers the initial value when the tag is free, and resets a registered one to it,
    // except where the registry keeps an existing value.
    static void init(Registry& registry, const std::string& peerId)
    {
        if (auto existing = registry.find<Value>(tagView(peerId))) {
            if (!Derived::kKeepExisting) {
                existing->set(Derived::initial());
            }
            return;
        }
        registry.put(tag(peerId), std::make_shared<Value>(Derived::initial()));
    }
    static std::shared_ptr<Value> find(Registry& registry, const std::string& peerId)
    {
        return registry.find<Value>(tagView(peerId));
    }
    static void remove(Registry& registry, const std::string& peerId) { registry.remove<Value>(tagView(peerId)); }
};

// Empty = off, else the privacy-mode implementation key; an existing value survives init.
struct PrivacyModeState : PeerState<PrivacyModeState, std::string>
{
    static constexpr const char* kPrefix = "privacy_mode_";
    static constexpr bool kKeepExisting = true;
    static std::string initial() { return {}; }
};

struct BlockInputState : PeerState<BlockInputState, bool>
{
    static constexpr const char* kPrefix = "block_input_";
    static constexpr bool kKeepExisting = false;
    static bool initial() { return false; }
};

struct CurrentDisplayState : PeerState<CurrentDisplayState, int>
{
    static constexpr const char* kPrefix = "current_display_";
    static constexpr bool kKeepExisting = false;
    static int initial() { return 0; }
};

struct KeyboardEnabledState : PeerState<KeyboardEnabledState, bool>
{
    static constexpr const char* kPrefix = "keyboard_enabled_";
    static constexpr bool kKeepExisting = false;
    static bool initial() { return true; }
};

struct ShowRemoteCursorState : PeerState<ShowRemoteCursorState, bool>
{
    static constexpr const char* kPrefix = "show_remote_cursor_";
    static constexpr bool kKeepExisting = false;
    static bool initial() { return false; }
};

struct ShowRemoteCursorLockState : PeerState<ShowRemoteCursorLockState, bool>
{
    static constexpr const char* kPrefix = "show_remote_cursor_lock_";
    static constexpr bool kKeepExisting = false;
    static bool initial() { return false; }
};

struct RemoteCursorMovedState : PeerState<RemoteCursorMovedState, bool>
{
    static constexpr const char* kPrefix = "remote_cursor_moved_";
    static constexpr bool kKeepExisting = false;
    static bool initial() { return false; }
};

struct FingerprintState : PeerState<FingerprintState, std::string>
{
    static constexpr const char* kPrefix = "fingerprint_";
    static constexpr bool kKeepExisting = false;
    static std::string initial() { return {}; }
};

struct UnreadChatCountState : PeerState<UnreadChatCountState, int>
{
    static constexpr const char* kPrefix = "unread_chat_count_";
    static constexpr bool kKeepExisting = false;
    static int initial() { return 0; }
};

// A record of three observables; a new one is registered only when none is.
struct ConnectionTypeState
{
    static std::string tag(const std::string& peerId) { return "connection_type_" + peerId; }
    static void init(Registry& registry, const std::string& peerId)
    {
        if (!registry.isRegistered<ConnectionType>(tag(peerId))) {
            registry.put(tag(peerId), std::make_shared<ConnectionType>());
        }
    }
    static std::shared_ptr<ConnectionType> find(Registry& registry, const std::string& peerId)
    {
        return registry.find<ConnectionType>(tag(peerId));
    }
    static void remove(Registry& registry, const std::string& peerId) { registry.remove<ConnectionType>(tag(peerId)); }
};

// The number of remote tabs of the window: one per window, no peer id in its tag.
struct RemoteCountState
{
    static std::string tag() { return "remote_count_"; }
    static void init(Registry& registry)
    {
        if (auto existing = registry.find<Rx<int>>(tag())) {
            existing->set(1);
            return;
        }
        registry.put(tag(), std::make_shared<Rx<int>>(1));
    }
    static std::shared_ptr<Rx<int>> find(Registry& registry) { return registry.find<Rx<int>>(tag()); }
};

// What a remote or camera page registers when it is built and removes when it goes away.
void initSharedStates(Registry& registry, const std::string& peerId);
void removeSharedStates(Registry& registry, const std::string& peerId);

} // namespace ui

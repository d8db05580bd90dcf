#pragma once

// The process-wide option maps that live in no settings file, the four key lists that name the
// option vocabulary, the keep test and the built-in switches. The custom client configuration
// fills the maps at start-up through `OptionMapsWriter`; afterwards they are only read.

#include <array>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qel_common::config {

using OptionValues = std::map<std::string, std::string, std::less<>>;

// One map from option key to value behind its own reader-writer lock.
// Each map on cache lines of its own: readers on many threads bounce only its lock.
class alignas(64) OptionMap
{
public:
    std::optional<std::string> find(std::string_view key) const;
    // The value, or "" when the key is absent.
    std::string get(std::string_view key) const;
    bool contains(std::string_view key) const;
    OptionValues snapshot() const;

private:
    friend class OptionMapsWriter;
    mutable std::shared_mutex lock_;
    OptionValues values_;
};

OptionMap& override_settings();
OptionMap& default_settings();
OptionMap& override_local_settings();
OptionMap& default_local_settings();
OptionMap& override_display_settings();
OptionMap& default_display_settings();
OptionMap& builtin_settings();
// Top-level texts of the custom client configuration; the store reads "password" and "salt".
OptionMap& preset_password_settings();

// Holds the write locks of several maps at once, taken in the order given and released
// together, so readers see all of a scope's entries or none. Writing a map it does not hold
// is a programming error and does nothing.
class OptionMapsWriter
{
public:
    explicit OptionMapsWriter(std::initializer_list<OptionMap*> maps);
    ~OptionMapsWriter();
    OptionMapsWriter(const OptionMapsWriter&) = delete;
    OptionMapsWriter& operator=(const OptionMapsWriter&) = delete;

    void set(OptionMap& map, std::string key, std::string value);
    void erase(OptionMap& map, std::string_view key);
    void clear(OptionMap& map);

private:
    bool holds(const OptionMap& map) const;
    std::vector<OptionMap*> maps_;
};

// Tests watch the order in which writers take the map locks; nullptr stops watching.
using LockObserver = void (*)(const OptionMap& map);
void set_lock_observer(LockObserver observer);

// Key lists, in the order the custom client configuration consults them.
extern const std::array<std::string_view, 29> kDisplayOptionKeys;
extern const std::array<std::string_view, 48> kLocalOptionKeys;
extern const std::array<std::string_view, 61> kSettingsOptionKeys;
extern const std::array<std::string_view, 35> kBuiltinSettingsKeys;

// False when `overrides` fixes the key, or when `defaults` holds exactly this value.
bool keep_option_value(std::string_view key, std::string_view value, const OptionMap& overrides,
                       const OptionMap& defaults);

bool device_registration_disabled();
bool change_permanent_password_disabled();
bool unlock_pin_disabled();

} // namespace qel_common::config

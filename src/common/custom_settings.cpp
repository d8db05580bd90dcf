/*
 * Files the string members of a settings object into option maps. Each name is looked up in four
 * key lists in a fixed order, and the first list that has it decides the map; a name in no list
 * goes into all four maps. The scope picks the display, local and global maps, while the builtin
 * map is the same for both. A second entry point writes fixed server settings into some of the
 * same maps, so it has to run after the settings objects for its values to stand.
 */
#include "custom_settings.h"

#include "config/option_maps.h"
#include "constants.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <span>
#include <string>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;

std::string replaced(std::string_view name, char from, char to)
{
    std::string out(name);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

// One key list looked up by its dashed form; a hit is filed under the name as the list writes it.
class NameIndex
{
public:
    explicit NameIndex(std::span<const std::string_view> names)
    {
        for (const auto name : names) {
            // emplace keeps the first entry, so of two listed names that differ only in - and _,
            // the earlier one wins.
            names_.emplace(replaced(name, '_', '-'), std::string(name));
        }
    }

    // Exact match against the dashed keys, with the caller passing the name as written. For a
    // listed a_b, the member a-b hits and is stored as a_b; the member a_b misses and takes the
    // unlisted path.
    const std::string* find(const std::string& name) const
    {
        const auto it = names_.find(name);
        return it == names_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, std::string, std::less<>> names_;
};

struct ScopeMaps
{
    config::OptionMap& display;
    config::OptionMap& local;
    config::OptionMap& global;
};

ScopeMaps maps_of(SettingsScope scope)
{
    if (scope == SettingsScope::Override) {
        return {config::override_display_settings(), config::override_local_settings(), config::override_settings()};
    }
    return {config::default_display_settings(), config::default_local_settings(), config::default_settings()};
}

} // namespace

void apply_custom_client_settings(const nlohmann::json& value, SettingsScope scope)
{
    static const NameIndex display_index(config::kDisplayOptionKeys);
    static const NameIndex local_index(config::kLocalOptionKeys);
    static const NameIndex global_index(config::kSettingsOptionKeys);
    static const NameIndex builtin_index(config::kBuiltinSettingsKeys);

    const auto maps = maps_of(scope);
    auto& builtin = config::builtin_settings();
    config::OptionMapsWriter writer{&maps.display, &maps.local, &maps.global, &builtin};
    if (!value.is_object()) {
        return;
    }
    // Order matters: a name found in two lists goes only into the map that comes first here.
    const std::pair<const NameIndex*, config::OptionMap*> routes[] = {
        {&display_index, &maps.display},
        {&local_index, &maps.local},
        {&global_index, &maps.global},
        {&builtin_index, &builtin},
    };
    // The object's members come in ascending byte order of their names.
    for (const auto& [name, member] : value.items()) {
        // Numbers, booleans, null and nested values are skipped, not converted.
        if (!member.is_string()) {
            continue;
        }
        const auto& text = member.get_ref<const std::string&>();
        bool routed = false;
        for (const auto& [index, map] : routes) {
            if (const auto* listed = index->find(name)) {
                writer.set(*map, *listed, text);
                routed = true;
                break;
            }
        }
        if (routed) {
            continue;
        }
        // An unlisted a-b_c is written as a-b-c and as a_b_c to each of the four maps, eight
        // writes in all, and not under its mixed spelling.
        const auto dashed = replaced(name, '_', '-');
        const auto underscored = replaced(name, '-', '_');
        for (const auto& route : routes) {
            writer.set(*route.second, dashed, text);
            writer.set(*route.second, underscored, text);
        }
    }
}

void builtin_server_defaults()
{
    const std::string server(qel_common::DEFAULT_RENDEZVOUS_HOST);
    {
        // Each block ends its writer before the next one begins, so a reader can see the first
        // group of settings before the later ones are in.
        auto& map = config::override_settings();
        config::OptionMapsWriter writer{&map};
        writer.set(map, "custom-rendezvous-server", server);
        writer.set(map, "key", std::string(qel_common::BUILTIN_SERVER_KEY));
        writer.set(map, "api-server", "http://" + server + ":21114");
        writer.set(map, "verification-method", "use-permanent-password");
    }
    {
        auto& map = config::override_local_settings();
        config::OptionMapsWriter writer{&map};
        writer.set(map, "disable-group-panel", "Y");
    }
    {
        auto& map = config::builtin_settings();
        config::OptionMapsWriter writer{&map};
        writer.set(map, "register-device", "Y");
        writer.set(map, "hide-server-settings", "Y");
        writer.set(map, "hide-powered-by-me", "Y");
        writer.set(map, "hide-remote-printer-settings", "Y");
    }
    {
        auto& map = config::default_display_settings();
        config::OptionMapsWriter writer{&map};
        writer.set(map, "view_style", "adaptive");
    }
}

} // namespace libtarnwick::common

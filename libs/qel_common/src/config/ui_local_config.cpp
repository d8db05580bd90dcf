#include "ui_local_config.h"

#include "process_state.h"
#include "settings_file.h"
#include "toml_fields.h"

#include <limits>

namespace qel_common::config {
namespace {

constexpr std::string_view kSuffix = "_local";

LazyRecord<UiLocalConfig>& lazy_ui_local_config()
{
    static LazyRecord<UiLocalConfig> instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] { lazy_ui_local_config().reset(); });

std::array<std::int32_t, 4> read_size(const toml::node* node)
{
    const auto* array = node != nullptr ? node->as_array() : nullptr;
    if (array == nullptr || array->size() != 4) {
        return {};
    }
    std::array<std::int32_t, 4> size{};
    for (std::size_t i = 0; i < size.size(); ++i) {
        const auto* integer = array->get(i)->as_integer();
        if (integer == nullptr || integer->get() < std::numeric_limits<std::int32_t>::min() ||
            integer->get() > std::numeric_limits<std::int32_t>::max()) {
            return {};
        }
        size[i] = static_cast<std::int32_t>(integer->get());
    }
    return size;
}

std::vector<std::string> read_fav(const toml::node* node)
{
    const auto* array = node != nullptr ? node->as_array() : nullptr;
    if (array == nullptr) {
        return {};
    }
    std::vector<std::string> fav;
    for (const auto& element : *array) {
        if (!element.is_string()) {
            return {};
        }
        fav.push_back(element.as_string()->get());
    }
    return fav;
}

TomlTable map_table(const std::map<std::string, std::string>& values)
{
    TomlTable table;
    for (const auto& [key, value] : values) {
        table.add(key, value);
    }
    return table;
}

} // namespace

bool read_ui_local_config(const toml::table& document, UiLocalConfig& record)
{
    record.remote_id = text_or_empty(document.get("remote_id"));
    record.kb_layout_type = text_or_empty(document.get("kb_layout_type"));
    record.size = read_size(document.get("size"));
    record.fav = read_fav(document.get("fav"));
    record.options = text_map_or_empty(document.get("options"));
    record.ui_options = text_map_or_empty(document.get("ui_options"));
    return true;
}

TomlTable write_ui_local_config(const UiLocalConfig& record)
{
    TomlTable document;
    document.add("remote_id", record.remote_id);
    document.add("kb_layout_type", record.kb_layout_type);
    TomlArray size;
    for (const auto value : record.size) {
        size.emplace_back(std::int64_t{value});
    }
    document.add("size", std::move(size));
    TomlArray fav;
    for (const auto& id : record.fav) {
        fav.emplace_back(id);
    }
    document.add("fav", std::move(fav));
    document.add("options", map_table(record.options));
    document.add("ui_options", map_table(record.ui_options));
    return document;
}

UiLocalConfig ui_local_config_load()
{
    return load_settings_file<UiLocalConfig>(kSuffix, read_ui_local_config);
}

void ui_local_config_store(const UiLocalConfig& record)
{
    store_settings_file(kSuffix, write_ui_local_config(record));
}

UiLocalConfigGlobal& ui_local_config_global()
{
    return lazy_ui_local_config().get(ui_local_config_load);
}

} // namespace qel_common::config

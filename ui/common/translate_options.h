#pragma once

// Translation and option helpers: every visible text is a key the core translates for the
// instance's locale, and every setting is an option text the core stores. The custom-client
// flag, the app name and the locale are read once per instance and kept.

#include <task.h>
#include <ui_instance.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

// Platform flags of this build.
inline constexpr bool isDesktop = true;
inline constexpr bool isMacOS = true;
inline constexpr bool isWindows = false;
inline constexpr bool isLinux = false;
inline constexpr bool isAndroid = false;
inline constexpr bool isIOS = false;
inline constexpr bool isMobile = isAndroid || isIOS;

// "kz" and "vn" are language codes as the translations name them.
inline constexpr std::array<std::string_view, 43> supportedLocales = {
    "en_US", "zh_CN", "zh_TW", "zh_SG", "fr", "de", "it", "ja", "cs", "pl", "ko", "hu", "pt", "ru", "sk",
    "id",    "da",    "eo",    "tr",    "kz", "es", "nl", "nb", "et", "eu", "bg", "be", "vn", "uk", "fa",
    "ca",    "el",    "sv",    "sq",    "sr", "th", "sl", "ro", "lt", "lv", "ar", "he", "hr"};

std::string translate(UiInstance& instance, const std::string& text);
// Translates, then replaces every "{name}" of each entry, in order, by its value.
std::string translateWith(UiInstance& instance, const std::string& text,
                          const std::vector<std::pair<std::string, std::string>>& values);

// The instance's locale name, read from the system on first use.
const std::string& localeName(UiInstance& instance);
bool isCustomClient(UiInstance& instance);
// Asked again while the core answers empty.
std::string appName(UiInstance& instance);

std::string defaultOptionYes(UiInstance& instance);
std::string defaultOptionNo(UiInstance& instance);
std::string defaultOptionTheme(UiInstance& instance);
std::string defaultOptionLang(UiInstance& instance);
std::string defaultOptionApproveMode(UiInstance& instance);
std::string defaultOptionAccessMode(UiInstance& instance);

std::string bool2option(UiInstance& instance, std::string_view key, bool on);

Task<bool> mainGetBoolOption(UiInstance& instance, std::string key);
bool mainGetBoolOptionSync(UiInstance& instance, const std::string& key);
Task<void> mainSetBoolOption(UiInstance& instance, std::string key, bool on);
bool mainGetLocalBoolOptionSync(UiInstance& instance, const std::string& key);
Task<void> mainSetLocalBoolOption(UiInstance& instance, std::string key, bool on);
// The peer's "allow-wayland-keyboard".
bool mainGetPeerBoolOptionSync(UiInstance& instance, const std::string& peerId);

// The build's own option; empty when the core cannot answer (logged).
std::string buildinOption(UiInstance& instance, const std::string& key);
bool isOptionFixed(UiInstance& instance, const std::string& key);
bool isChangePermanentPasswordDisabled(UiInstance& instance);
bool isUnlockPinDisabled(UiInstance& instance);

// -1, 0 or 1 as version a orders before, with or after version b.
int versionCmp(UiInstance& instance, const std::string& a, const std::string& b);

} // namespace ui

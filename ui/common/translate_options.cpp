/*
 * Translates texts and reads or writes settings by asking the core, and supplies the defaults that
 * depend on the kind of client. Option switches pass through the helpers that turn a stored text
 * into a bool and back, where the empty text means the key's default. Failed reads therefore fall
 * back to an empty text, false or 0 instead of reaching the caller. The locale, the custom-client
 * flag and the app name are kept in one record per instance, filled on first use.
 */
#include "translate_options.h"

#include "option_rules.h"

#include <platform_ffi.h>

#include <ui_log.h>

#include <QLocale>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::translate";

// Per-instance facts read once.
struct ShellFacts
{
    // An unset optional means not read yet, which keeps a known false apart from an unknown flag.
    std::optional<std::string> locale;
    std::optional<bool> customClient;
    std::string appName;
};

ShellFacts& facts(UiInstance& instance)
{
    return instance.registry().permanent<ShellFacts>();
}

// Ordinary clients get the empty text, so a spelled-out default exists only for custom ones.
std::string customOr(UiInstance& instance, const char* value)
{
    return isCustomClient(instance) ? value : "";
}

// An option's text; a failed read (or no core yet) is the empty text, the option's default.
template <class Read>
std::string optionText(UiInstance& instance, const std::string& key, Read read)
{
    auto value = callCore(instance, read);
    if (!value) {
        log::warn(kLogTarget, "reading option " + key + " failed: " + value.error().message);
        return {};
    }
    return std::move(*value);
}

} // namespace

std::string translate(UiInstance& instance, const std::string& text)
{
    constexpr std::string_view kSeparator = ": ";
    // Error texts are joined from several keys, so each piece is looked up alone: "Failed to
    // connect: timeout" asks for "Failed to connect" and "timeout" and joins the answers with ":
    // ". No piece contains the separator, so the recursion goes one level deep. Other texts with a
    // colon stay whole.
    if (text.starts_with("Failed to") && text.find(kSeparator) != std::string::npos) {
        std::string out;
        std::size_t start = 0;
        while (true) {
            const auto at = text.find(kSeparator, start);
            // A separator at the very end leaves an empty last piece, so the separator is kept in
            // the result.
            const auto piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
            out += (start == 0 ? "" : std::string(kSeparator)) + translate(instance, piece);
            if (at == std::string::npos) {
                break;
            }
            start = at + kSeparator.size();
        }
        return out;
    }
    return platformFFI(instance).translate(text, localeName(instance));
}

std::string translateWith(UiInstance& instance, const std::string& text,
                          const std::vector<std::pair<std::string, std::string>>& values)
{
    std::string out = translate(instance, text);
    for (const auto& [name, value] : values) {
        const std::string placeholder = "{" + name + "}";
        // The search goes on behind the inserted value, so a value that contains its own
        // placeholder cannot loop. Later entries still see it: {b} filled with "{a}" is filled
        // again if a comes after b.
        for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + value.size())) {
            out.replace(at, placeholder.size(), value);
        }
    }
    return out;
}

// The reference points into the instance's record, so it must not be used beyond the instance.
const std::string& localeName(UiInstance& instance)
{
    auto& f = facts(instance);
    if (!f.locale) {
        f.locale = QLocale::system().name().toStdString();
    }
    return *f.locale;
}

bool isCustomClient(UiInstance& instance)
{
    auto& f = facts(instance);
    if (!f.customClient) {
        auto custom = callCore(instance, [](auto& core) { return core.isCustomClient(); });
        // A failure is answered with false but not stored, so the next call asks the core again.
        if (!custom) {
            return false;
        }
        f.customClient = *custom;
    }
    return *f.customClient;
}

std::string appName(UiInstance& instance)
{
    auto& f = facts(instance);
    // Empty doubles as not known yet, so a failed or empty answer is retried at the next call.
    if (f.appName.empty()) {
        f.appName = callCore(instance, [](auto& core) { return core.mainGetAppNameSync(); }).value_or(std::string());
    }
    return f.appName;
}

std::string defaultOptionYes(UiInstance& instance)
{
    return helpers::defaultOptionYes(isCustomClient(instance));
}
std::string defaultOptionNo(UiInstance& instance)
{
    return helpers::defaultOptionNo(isCustomClient(instance));
}
std::string defaultOptionTheme(UiInstance& instance)
{
    return customOr(instance, "system");
}
std::string defaultOptionLang(UiInstance& instance)
{
    return customOr(instance, "default");
}
std::string defaultOptionApproveMode(UiInstance& instance)
{
    return customOr(instance, "password-click");
}
std::string defaultOptionAccessMode(UiInstance& instance)
{
    return customOr(instance, "custom");
}

std::string bool2option(UiInstance& instance, std::string_view key, bool on)
{
    return helpers::bool2option(key, on, isCustomClient(instance));
}

// The key is taken by value because the coroutine may outlive the caller's string; the lambda's
// reference then points at the coroutine's own copy.
Task<bool> mainGetBoolOption(UiInstance& instance, std::string key)
{
    auto value = co_await callCore(instance, [&](auto& core) { return core.mainGetOption(key); });
    // A failed read counts as unset, so the key's own default decides the result.
    co_return helpers::option2bool(key, value ? *value : std::string());
}

bool mainGetBoolOptionSync(UiInstance& instance, const std::string& key)
{
    return helpers::option2bool(key,
                                optionText(instance, key, [&](auto& core) { return core.mainGetOptionSync(key); }));
}

Task<void> mainSetBoolOption(UiInstance& instance, std::string key, bool on)
{
    const std::string value = bool2option(instance, key, on);
    auto set = co_await callCore(instance, [&](auto& core) { return core.mainSetOption(key, value); });
    // A failed store is only logged; the awaiting caller gets no sign of it.
    if (!set) {
        log::warn(kLogTarget, "storing option " + key + " failed: " + set.error().message);
    }
}

bool mainGetLocalBoolOptionSync(UiInstance& instance, const std::string& key)
{
    return helpers::option2bool(key,
                                optionText(instance, key, [&](auto& core) { return core.mainGetLocalOption(key); }));
}

Task<void> mainSetLocalBoolOption(UiInstance& instance, std::string key, bool on)
{
    const std::string value = bool2option(instance, key, on);
    auto set = co_await callCore(instance, [&](auto& core) { return core.mainSetLocalOption(key, value); });
    if (!set) {
        log::warn(kLogTarget, "storing local option " + key + " failed: " + set.error().message);
    }
}

bool mainGetPeerBoolOptionSync(UiInstance& instance, const std::string& peerId)
{
    constexpr const char* kKey = "allow-wayland-keyboard";
    auto value = callCore(instance, [&](auto& core) { return core.mainGetPeerOptionSync(peerId, kKey); });
    return helpers::option2bool(kKey, value.value_or(std::string()));
}

bool isOptionFixed(UiInstance& instance, const std::string& key)
{
    // When the core cannot answer, the option counts as changeable.
    return callCore(instance, [&](auto& core) { return core.mainIsOptionFixed(key); }).value_or(false);
}

std::string buildinOption(UiInstance& instance, const std::string& key)
{
    return optionText(instance, key, [&](auto& core) { return core.mainGetBuildinOption(key); });
}

bool isChangePermanentPasswordDisabled(UiInstance& instance)
{
    // Only the exact text "Y" disables; a lower-case "y", an empty text or a failed read does not.
    return buildinOption(instance, "disable-change-permanent-password") == "Y";
}

bool isUnlockPinDisabled(UiInstance& instance)
{
    return buildinOption(instance, "disable-unlock-pin") == "Y";
}

int versionCmp(UiInstance& instance, const std::string& a, const std::string& b)
{
    auto number = [&](const std::string& v) {
        // A version the core cannot turn into a number counts as 0, so two such versions compare
        // equal.
        return callCore(instance, [&](auto& core) { return core.versionToNumber(v); }).value_or(0);
    };
    // Compared, not subtracted: two 64-bit numbers far apart overflow a difference.
    const std::int64_t na = number(a);
    const std::int64_t nb = number(b);
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

} // namespace ui

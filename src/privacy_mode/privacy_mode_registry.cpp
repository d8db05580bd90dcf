/*
 * Holds the one privacy-mode implementation in use, makes it on first demand and lets callers use
 * it, replace it or switch it off. The public functions take current_mutex first and go through
 * current_locked, which builds the implementation from the table of creators. The macOS
 * implementation remembers which connection turned the mode on and judges later calls against that
 * number. It has no lock of its own and relies on the registry's when it is the current one.
 */
#include "privacy_mode_registry.h"

#include "mac_privacy_mode.h"

#include "config/ui_options_cache.h"
#include "process_state.h"

#include <functional>
#include <map>
#include <mutex>

namespace libtarnwick::privacy_mode {

namespace {

constexpr std::string_view kOccupied = "Privacy occupied by another one.";
constexpr std::string_view kTurnOnFailed = "Failed to turn on privacy mode";
constexpr std::string_view kNotOwner = "Failed to turn off privacy mode that belongs to someone else.";
constexpr std::string_view kTurnOffFailed = "Failed to turn off privacy mode";

qel_common::Error failure(std::string_view text)
{
    return qel_common::make_error(qel_common::ErrorKind::Other, std::string{text});
}

// owner_ is 0 while nobody holds the mode. Traced: turn_on(5) stores 5, turn_on(7) is then
// refused, and turn_off(0) passes check_off and puts 0 back.
class MacPrivacyMode final : public PrivacyMode
{
public:
    explicit MacPrivacyMode(std::string key)
        : key_(std::move(key))
    {}
    ~MacPrivacyMode() override { MacSetPrivacyMode(false); }

    bool query_flag() override { return false; }
    qel_common::Result<void> init() override { return {}; }
    void clear() override
    {
        MacSetPrivacyMode(false);
        owner_ = 0;
    }
    qel_common::Result<bool> turn_on(std::int32_t conn_id) override
    {
        // Connection 0 is nobody: it never turns the mode on (it would be reported on while off).
        if (conn_id == 0) {
            return failure(kTurnOnFailed);
        }
        // A repeat by the owner succeeds without a second native call. This test must precede the
        // next one, which would refuse the owner too.
        if (conn_id == owner_) {
            return true;
        }
        if (owner_ != 0) {
            return failure(kOccupied);
        }
        if (!MacSetPrivacyMode(true)) {
            return failure(kTurnOnFailed);
        }
        // Stored only after the native call worked, so a failed attempt leaves the mode free for
        // the next connection.
        owner_ = conn_id;
        return true;
    }
    qel_common::Result<void> turn_off(std::int32_t conn_id, std::optional<OffState>) override
    {
        if (auto owned = check_off(conn_id); !owned) {
            return owned;
        }
        if (!MacSetPrivacyMode(false)) {
            return failure(kTurnOffFailed);
        }
        // A failed native call returns before this line, so the owner keeps the mode and can try
        // again.
        owner_ = 0;
        return {};
    }
    std::int32_t owner_conn_id() override { return owner_; }
    std::string impl_key() override { return key_; }
    qel_common::Result<bool> check_on(std::int32_t conn_id) override
    {
        if (conn_id == 0) {
            return false;
        }
        if (conn_id != owner_ && owner_ != 0) {
            return failure(kOccupied);
        }
        return conn_id == owner_;
    }
    qel_common::Result<void> check_off(std::int32_t conn_id) override
    {
        // With owner 5, connection 7 is refused while 5 and 0 pass. With no owner everyone passes.
        if (conn_id != owner_ && conn_id != 0 && owner_ != 0) {
            return failure(kNotOwner);
        }
        return {};
    }

private:
    std::string key_;
    std::int32_t owner_ = 0;
};

using Creator = std::function<std::unique_ptr<PrivacyMode>(std::string)>;

std::mutex creators_mutex;
std::map<std::string, Creator, std::less<>>& creators()
{
    // Built on the first call; callers hold creators_mutex while they use the table.
    static std::map<std::string, Creator, std::less<>> table{
        {std::string{kMacPrivacyModeKey}, create_mac_privacy_mode}};
    return table;
}

std::mutex current_mutex;
// Set even when no creator was found, so a null current is not looked up again on each use.
bool current_made = false;
std::unique_ptr<PrivacyMode> current;

const bool kResetRegistered = qel_common::process_state::register_reset([] {
    std::lock_guard lock{current_mutex};
    current.reset();
    current_made = false;
});

// With current_mutex held: the first use reads the stored key, any text but the macOS key
// falling back to it.
PrivacyMode* current_locked()
{
    if (!current_made) {
        current_made = true;
        std::string key = qel_common::config::ui_cached_option("privacy-mode-impl-key");
        if (key != kMacPrivacyModeKey) {
            key = kMacPrivacyModeKey;
        }
        // This lock ends with the block, so switch_privacy_mode_impl can take the same
        // non-recursive mutex afterwards.
        std::lock_guard lock{creators_mutex};
        if (auto it = creators().find(key); it != creators().end()) {
            current = it->second(key);
        }
    }
    return current.get();
}

} // namespace

std::unique_ptr<PrivacyMode> create_mac_privacy_mode(std::string key)
{
    return std::make_unique<MacPrivacyMode>(std::move(key));
}

void switch_privacy_mode_impl(const std::string& key)
{
    std::lock_guard lock{current_mutex};
    PrivacyMode* now = current_locked();
    if (now && now->impl_key() == key) {
        return;
    }
    std::lock_guard creators_lock{creators_mutex};
    if (auto it = creators().find(key); it != creators().end()) {
        // The new object exists before the old one is destroyed, and it starts without an owner.
        current = it->second(key);
    }
}

std::optional<qel_common::Result<void>> turn_off_current_privacy_mode(std::int32_t conn_id, OffState state)
{
    std::lock_guard lock{current_mutex};
    if (PrivacyMode* mode = current_locked()) {
        return mode->turn_off(conn_id, state);
    }
    return std::nullopt;
}

void with_current_privacy_mode(const std::function<void(PrivacyMode*)>& use)
{
    std::lock_guard lock{current_mutex};
    // The callback must not call back into these functions: they would lock current_mutex a second
    // time on the same thread.
    use(current_locked());
}

} // namespace libtarnwick::privacy_mode

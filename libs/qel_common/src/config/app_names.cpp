/*
 * Guards the changeable application name with a reader-writer lock; the organisation prefix is a
 * constant and needs none.
 */
#include "app_names.h"

#include "constants.h"
#include "process_state.h"

#include <mutex>
#include <shared_mutex>

namespace qel_common::config {
namespace {

struct AppName
{
    std::shared_mutex lock;
    std::string value{DEFAULT_APP_NAME};
};

AppName& app_name_global()
{
    static AppName instance;
    return instance;
}

// Registered during static initialisation, so a process-state reset brings back the default name.
const bool kResetRegistered = process_state::register_reset([] { set_app_name(std::string(DEFAULT_APP_NAME)); });

} // namespace

std::string app_name()
{
    // The copy is made before the lock is released.
    std::shared_lock lock(app_name_global().lock);
    return app_name_global().value;
}

void set_app_name(std::string name)
{
    std::unique_lock lock(app_name_global().lock);
    app_name_global().value = std::move(name);
}

std::string org_prefix()
{
    return std::string(ORG);
}

} // namespace qel_common::config

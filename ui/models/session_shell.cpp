/*
 * Looks up the instance's single table of session callbacks under a fixed registry tag.
 */
#include "session_shell.h"

namespace ui {

SessionShell& sessionShell(UiInstance& instance)
{
    return instance.registry().permanent<SessionShell>("session_shell");
}

} // namespace ui

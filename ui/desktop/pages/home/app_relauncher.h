#pragma once

// Starting the application again once this process has ended: a detached shell waits for this
// process's id to go, then starts the application. The target and the id reach the script as its
// positional parameters ($0, $1), never inside the script's text.

#include <ui_instance.h>

#include <QString>

#include <memory>

namespace ui {

class AppRelauncher
{
public:
    virtual ~AppRelauncher() = default;
    // Starts the waiting script; false when it could not be started.
    virtual bool relaunch() = 0;
};

// The script: polls `kill -0 "$1"` every 0.2 s, then runs `ending` (which reads "$0").
QString relaunchScript(const QString& ending);
// Starts `shell` -c script target pid, detached from this process.
bool startRelaunchScript(const QString& shell, const QString& target, qint64 pid, const QString& ending);

// This build's relauncher: the running executable, started again by `exec "$0"` (on the
// product, the bundle three levels up opened by /usr/bin/open).
class ExecutableRelauncher final : public AppRelauncher
{
public:
    bool relaunch() override;
};

// The instance's relauncher: ExecutableRelauncher until a test sets another.
AppRelauncher& appRelauncher(UiInstance& instance);
void setAppRelauncher(UiInstance& instance, std::shared_ptr<AppRelauncher> relauncher);

// Restarts: the relaunch script, then the host ends the application. A script that cannot be
// started ends this before the host is asked; the application keeps running.
Task<void> restartApplication(UiInstance& instance);

} // namespace ui

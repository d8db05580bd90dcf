/*
 * Restarts the application by leaving behind a detached shell that waits for this process to end,
 * with the relauncher kept in the instance's registry so that it can be exchanged.
 */
#include "app_relauncher.h"

#include <tw_platform_channel.h>

#include <ui_log.h>

#include <QCoreApplication>
#include <QProcess>

namespace ui {
namespace {

struct RelauncherSlot
{
    std::shared_ptr<AppRelauncher> relauncher = std::make_shared<ExecutableRelauncher>();
};

} // namespace

QString relaunchScript(const QString& ending)
{
    // Signal 0 delivers nothing and merely tests that the process exists; the loop ends once that
    // test fails.
    return QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; ") + ending;
}

bool startRelaunchScript(const QString& shell, const QString& target, qint64 pid, const QString& ending)
{
    return QProcess::startDetached(shell, {QStringLiteral("-c"), relaunchScript(ending), target, QString::number(pid)});
}

bool ExecutableRelauncher::relaunch()
{
    return startRelaunchScript(QStringLiteral("/bin/sh"), QCoreApplication::applicationFilePath(),
                               QCoreApplication::applicationPid(), QStringLiteral("exec \"$0\""));
}

AppRelauncher& appRelauncher(UiInstance& instance)
{
    return *instance.registry().permanent<RelauncherSlot>().relauncher;
}

void setAppRelauncher(UiInstance& instance, std::shared_ptr<AppRelauncher> relauncher)
{
    // Must not be null, as appRelauncher dereferences it unchecked.
    instance.registry().permanent<RelauncherSlot>().relauncher = std::move(relauncher);
}

Task<void> restartApplication(UiInstance& instance)
{
    // The script starts first because nothing could start it after the termination.
    if (!appRelauncher(instance).relaunch()) {
        log::warn("ui::home", "restart: the relaunch script could not be started");
        co_return;
    }
    windowUtil(instance).terminate();
}

} // namespace ui

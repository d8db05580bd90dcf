/*
 * Opens the file manager with a detached process on macOS and through QDesktopServices elsewhere;
 * a failed start is only logged. Callers reach the revealer through a slot in the instance's
 * registry, which begins with the system one and can be refilled.
 */
#include "file_revealer.h"

#include <ui_log.h>

#include <QDesktopServices>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace ui {
namespace {

class SystemFileRevealer final : public FileRevealer
{
public:
    void reveal(const std::vector<std::string>& targets, const std::string& dir) override
    {
#ifdef Q_OS_MACOS
        const auto argv = command(targets, dir);
        QStringList arguments;
        // Starts at 1 because startDetached() takes the program, argv[0], apart from its
        // arguments.
        for (std::size_t i = 1; i < argv.size(); ++i) {
            arguments << QString::fromStdString(argv[i]);
        }
        if (!QProcess::startDetached(QString::fromStdString(argv.front()), arguments)) {
            log::warn("ui::common", "the file manager did not start");
        }
#else
        // The desktop's file manager opens the folder; selecting one file in it has no portable form.
        (void)targets;
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(dir)))) {
            log::warn("ui::common", "the file manager did not open the folder");
        }
#endif
    }
};

// A holder around the pointer, so the revealer can be swapped after the slot was first used.
struct RevealerSlot
{
    std::shared_ptr<FileRevealer> revealer = std::make_shared<SystemFileRevealer>();
};

} // namespace

std::vector<std::string> FileRevealer::command(const std::vector<std::string>& targets, const std::string& dir)
{
    // No target, or two and more such as a.txt and b.txt, falls through to opening the folder.
    if (targets.size() == 1) {
        return {"open", "-R", targets.front()};
    }
    return {"open", dir};
}

FileRevealer& fileRevealer(UiInstance& instance)
{
    // The reference may dangle once setFileRevealer() replaces the pointer, so fetch it anew for
    // each use.
    return *instance.registry().permanent<RevealerSlot>().revealer;
}

void setFileRevealer(UiInstance& instance, std::shared_ptr<FileRevealer> revealer)
{
    // Must not be null, as fileRevealer() dereferences it unchecked.
    instance.registry().permanent<RevealerSlot>().revealer = std::move(revealer);
}

} // namespace ui

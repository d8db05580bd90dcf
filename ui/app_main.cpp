// The App's one exported entry. The host calls it for its first window and, through the
// multi-window facility, for every further window of the process.

#include <app_process.h>

#include <host_services.h>
#include <ui_log.h>

#include <dlfcn.h>

#include <memory>

namespace {

// The process's App: its instances and QApplication, not per-window state.
std::unique_ptr<ui::AppProcess>& appProcess()
{
    static std::unique_ptr<ui::AppProcess> process;
    return process;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int app_main(int argc, char** argv)
{
    auto& process = appProcess();
    if (!process) {
        auto lookupHost = reinterpret_cast<host::HostServices* (*)()>(dlsym(RTLD_DEFAULT, "varno_host_services"));
        host::HostServices* host = lookupHost ? lookupHost() : nullptr;
        if (!host) {
            ui::log::error("ui::app", "the host's interface table varno_host_services is missing");
            return 1;
        }
        process = std::make_unique<ui::AppProcess>(*host, std::make_shared<ui::QtScheduler>(),
                                                   [] { return std::make_shared<ui::QtScheduler>(); });
    }
    return process->entry(argc, argv);
}

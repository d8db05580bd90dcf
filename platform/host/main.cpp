// varno: the stand-in host application. It loads the App library, hands it the host's interface
// table and calls its entry; with --server it is the core's per-user agent and shows no UI. The
// stand-in core it links answers from the profile VARNO_CORE_PROFILE names ("demo" by default).

#include "linux_host_services.h"

#include <control.h>
#include <pty_peer.h>

#include <ui_log.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kLogTarget = "varno";
// Frames a session's preview paints before its window is taken, and how long that may take.
constexpr int kFramesBeforeScreenshot = 3;
constexpr int kFramesTimeoutMs = 10000;

// Polls the window for the session page's painted frames ("paintedFrames" of the widget
// "remotePage", or of the preview "remotePreview"), then runs `shoot`; after the time-out it
// shoots what there is.
void awaitPaintedFrames(QWidget* window, std::function<void()> shoot)
{
    auto* poll = new QTimer(window);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, waited, shoot = std::move(shoot)] {
        auto* preview = window->findChild<QWidget*>("remotePage");
        if (!preview) {
            preview = window->findChild<QWidget*>("remotePreview");
        }
        const bool painted = preview && preview->property("paintedFrames").toInt() >= kFramesBeforeScreenshot;
        *waited += poll->interval();
        if (!painted && *waited < kFramesTimeoutMs) {
            return;
        }
        if (!painted) {
            ui::log::error(kLogTarget, "no session frames painted; the window is taken as it is");
        }
        poll->stop();
        shoot();
    });
    poll->start(50);
}

host::LinuxHostServices* g_services = nullptr;

using AppMain = int (*)(int, char**);

std::filesystem::path executableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : exe.parent_path();
}

void* loadApp()
{
    const std::filesystem::path candidates[] = {executableDir() / "libApp.so", VARNO_APP_BUILD_PATH};
    for (const auto& path : candidates) {
        if (path.empty() || !std::filesystem::exists(path)) {
            continue;
        }
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return handle;
        }
        ui::log::error(kLogTarget, std::string("cannot load ") + path.string() + ": " + dlerror());
    }
    return nullptr;
}

int runServer()
{
    ui::log::info(kLogTarget, "server mode: no UI, waiting for SIGTERM");
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int signal = 0;
    sigwait(&set, &signal);
    ui::log::info(kLogTarget, "server mode: ending on signal " + std::to_string(signal));
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) host::HostServices* varno_host_services(void)
{
    return g_services;
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--server") == 0) {
            return runServer();
        }
    }
    // "--open-link URL": handed to the running host, or the link this run starts with.
    std::optional<std::string> openLink;
    std::vector<char*> args(argv, argv + argc);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--open-link") == 0) {
            if (i + 1 < args.size()) {
                openLink = args[i + 1];
            }
            args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(std::min(i + 2, args.size())));
            break;
        }
    }
    if (openLink) {
        // A local socket needs no event loop, but Qt's sockets want an application object.
        int one = 1;
        char name[] = "varno";
        char* none[] = {name, nullptr};
        QCoreApplication probe(one, none);
        if (host::LocalDeepLinks::handOver(*openLink)) {
            ui::log::info(kLogTarget, "link handed to the running application");
            return 0;
        }
    }
    void* app = loadApp();
    if (!app) {
        ui::log::error(kLogTarget, "libApp.so not found beside varno or in the build tree");
        return 1;
    }
    auto appMain = reinterpret_cast<AppMain>(dlsym(app, "app_main"));
    if (!appMain) {
        ui::log::error(kLogTarget, "libApp.so has no app_main");
        return 1;
    }
    // The core's profile, its options kept in one file under HOME. A long run records no calls.
    const char* chosen = std::getenv("VARNO_CORE_PROFILE");
    const std::string profile = chosen && *chosen ? chosen : "demo";
    const char* home = std::getenv("HOME");
    standin_core::setCallRecording(false);
    if (standin_core::loadProfile(profile, home ? std::filesystem::path(home) : std::filesystem::path("."))) {
        ui::log::info(kLogTarget, "core profile: " + profile);
    } else {
        ui::log::error(kLogTarget, "core profile " + profile + " not loaded; the core answers empty values");
    }
    // Every terminal session reaches a shell of this machine, in the run's home.
    standin_core::demo::PtyPeer::Options shells;
    shells.directory = home ? home : "";
    standin_core::demo::PtyPeer terminals(
        [](const std::string& session, std::string json) { standin_core::postToDemoSession(session, std::move(json)); },
        shells);
    terminals.install();
    host::LinuxHostServices services([appMain](int n, char** args) { return appMain(n, args); },
                                     [] { QCoreApplication::exit(0); });
    g_services = &services;
    services.localDeepLinks().setInitialLink(openLink);
    // VARNO_EXIT_AFTER_FIRST_SHOW: a smoke run ends with 0 once a window shows.
    // VARNO_SCREENSHOT=path: the first shown window is saved there once painted, then the run ends.
    const char* screenshot = std::getenv("VARNO_SCREENSHOT");
    const bool exitAfterShow = std::getenv("VARNO_EXIT_AFTER_FIRST_SHOW") != nullptr;
    if (screenshot || exitAfterShow) {
        std::string path = screenshot ? screenshot : "";
        auto done = std::make_shared<bool>(false);
        // A session's window is taken once its first frames are painted, not when it shows.
        const bool connecting =
            std::any_of(args.begin(), args.end(), [](const char* arg) { return std::strcmp(arg, "--connect") == 0; });
        // A terminal window is taken once its shell had time to print its prompt.
        const bool terminal =
            std::any_of(args.begin(), args.end(), [](const char* arg) { return std::strcmp(arg, "--terminal") == 0; });
        services.setOnWindowShown([path, done, connecting, terminal](QWidget* window) {
            if (*done) {
                return;
            }
            *done = true;
            ui::log::info(kLogTarget, "first window shown");
            auto shoot = [window, path] {
                if (!path.empty() && !window->grab().save(QString::fromStdString(path), "PNG")) {
                    ui::log::error(kLogTarget, "cannot write " + path);
                }
                QCoreApplication::exit(0);
            };
            if (connecting && !path.empty()) {
                awaitPaintedFrames(window, shoot);
                return;
            }
            // Painted after the show settles: the root view lays out on the next turns of the loop.
            QTimer::singleShot(path.empty() ? 0 : (terminal ? 2500 : 500), window, shoot);
        });
    }
    // The demo peers stream at their own pace in a real run; tests step them.
    standin_core::runDemoPeers(true);
    args.push_back(nullptr);
    const int status = appMain(int(args.size()) - 1, args.data());
    standin_core::runDemoPeers(false);
    g_services = nullptr;
    return status;
}

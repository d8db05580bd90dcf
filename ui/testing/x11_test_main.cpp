// gtest main for tests against a real X server and window manager: an Xvfb of two heads side by
// side (1280 x 1024 each: one 2560 x 1024 screen split into two RandR monitors) with openbox on
// it, started for the run and stopped after it, and a QApplication on the xcb platform. The tests
// run once openbox has framed a probe window. A missing program fails the run with its package;
// an Xvfb that does not start skips every test with the reason (a machine without a usable X
// server, not a fault of the code).

#include "x11_tools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Program
{
    const char* name;
    const char* package;
};

bool onPath(const char* name)
{
    const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

pid_t spawn(std::vector<std::string> args, int keepFd = -1)
{
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDERR_FILENO);
    if (keepFd >= 0) {
        // dup2 onto itself clears close-on-exec for the child.
        posix_spawn_file_actions_adddup2(&actions, keepFd, keepFd);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(devnull);
    return pid;
}

void stop(pid_t pid)
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

// The display number Xvfb writes to its -displayfd once it listens.
std::string startXvfb(pid_t& pid)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    // -noreset: the monitors set below live only while the server does not reset.
    pid = spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "2560x1024x24", "-nolisten", "tcp", "-noreset"},
        fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    ::close(fds[0]);
    return number;
}

bool splitIntoTwoHeads()
{
    return std::system("xrandr --setmonitor head0 1280/340x1024/270+0+0 screen >/dev/null 2>&1") == 0 &&
           std::system("xrandr --setmonitor head1 1280/340x1024/270+1280+0 none >/dev/null 2>&1") == 0;
}

bool windowManagerRuns()
{
    for (int i = 0; i < 100; ++i) {
        if (std::system("wmctrl -m >/dev/null 2>&1") == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// `wmctrl -m` answers once openbox has taken the manager's place, before its start-up is over; a
// window mapped in between was never framed nor mapped (seen under load: openbox runs, the window
// stays unmapped for good). A probe window framed by it (Qt knows its frame extents) shows that
// it manages windows; the probe is mapped again until then.
bool windowManagerManagesWindows(pid_t openbox)
{
    constexpr int kFramedMs = 60000;
    constexpr int kMapAgainMs = 2000;
    QWidget probe;
    probe.setWindowTitle("window manager probe");
    probe.resize(64, 64);
    const auto framed = [&probe] { return probe.frameGeometry() != probe.geometry(); };
    for (int waited = 0; waited < kFramedMs; waited += kMapAgainMs) {
        probe.show();
        if (ui::testing::waitForReal(framed, kMapAgainMs)) {
            return true;
        }
        probe.hide();
    }
    const bool openboxRuns = ::waitpid(openbox, nullptr, WNOHANG) == 0;
    std::fprintf(stderr, "openbox framed no probe window within %d s (openbox %s)\n", kFramedMs / 1000,
                 openboxRuns ? "runs" : "is gone");
    return false;
}

// Skips every test: the reason is printed once per test.
class NoXServer final : public testing::Environment
{
public:
    explicit NoXServer(std::string reason)
        : m_reason(std::move(reason))
    {}
    void SetUp() override { GTEST_SKIP() << m_reason; }

private:
    std::string m_reason;
};

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    const Program programs[] = {{"Xvfb", "xvfb"},      {"openbox", "openbox"},    {"xdotool", "xdotool"},
                                {"wmctrl", "wmctrl"},  {"xwininfo", "x11-utils"}, {"xrandr", "x11-xserver-utils"},
                                {"python3", "python3"}};
    for (const auto& program : programs) {
        if (!onPath(program.name)) {
            std::fprintf(stderr, "%s is missing: install the Debian package %s (scripts/install-deps)\n", program.name,
                         program.package);
            return 1;
        }
    }
    pid_t xvfb = -1;
    const std::string display = startXvfb(xvfb);
    if (display.empty()) {
        stop(xvfb);
        testing::InitGoogleTest(&argc, argv);
        testing::AddGlobalTestEnvironment(new NoXServer("Xvfb did not start: no X server for this test"));
        return RUN_ALL_TESTS();
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The private desktop has no session bus: Qt's xcb platform would reach the user's (and
    // libdbus keeps a connection buffer the leak checker reports).
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 0);
    if (!splitIntoTwoHeads()) {
        std::fprintf(stderr, "xrandr could not split :%s into two heads\n", display.c_str());
        stop(xvfb);
        return 1;
    }
    const pid_t openbox = spawn({"openbox", "--sm-disable"});
    int status = 1;
    if (windowManagerRuns()) {
        QApplication app(argc, argv);
        if (windowManagerManagesWindows(openbox)) {
            testing::InitGoogleTest(&argc, argv);
            status = RUN_ALL_TESTS();
        }
    } else {
        std::fprintf(stderr, "openbox did not start on :%s\n", display.c_str());
    }
    stop(openbox);
    stop(xvfb);
    return status;
}

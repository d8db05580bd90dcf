/*
 * Runs shell commands and reads window geometry back from their text, and waits in real time while
 * Qt keeps handling events. frameOf and clientOf build an xwininfo command from the window's id,
 * pass it through runCommand and turn the printed text into a rectangle with rectOf.
 * waitForDecoration is waitForReal with a fixed limit and a condition on the geometry Qt itself
 * holds.
 */
#include "x11_tools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <cstdio>
#include <regex>

namespace ui::testing {

std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), int(buffer.size()), pipe)) {
            // fgets stops after 255 characters, so a longer line arrives in pieces over several
            // passes and is joined here.
            out += buffer.data();
        }
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

bool waitForReal(const std::function<bool()>& done, int ms, const std::function<void()>& eachPass)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before the clock, so one that already holds gives true whatever the
    // limit.
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (eachPass) {
            eachPass();
        }
    }
    return true;
}

bool waitForDecoration(QWidget* window)
{
    constexpr int kDecorationMs = 20000;
    return waitForReal([window] { return window->frameGeometry() != window->geometry(); }, kDecorationMs);
}

namespace {

int field(const std::string& info, const std::string& name)
{
    std::smatch m;
    // The optional minus keeps positions left of or above the screen: "Width:  -8" would give -8.
    // A name that is not found gives 0, so text without any of the fields ends as a rectangle of
    // zeros.
    const std::regex pattern(name + R"(:\s+(-?\d+))");
    return std::regex_search(info, m, pattern) ? std::stoi(m[1]) : 0;
}

QRect rectOf(const std::string& info)
{
    return QRect(field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"), field(info, "Width"),
                 field(info, "Height"));
}

} // namespace

std::string xid(QWidget* window)
{
    return std::to_string(window->winId());
}

QRect frameOf(QWidget* window)
{
    const auto tree = runCommand("xwininfo -tree -id " + xid(window));
    std::smatch root, parent;
    static const std::regex kRoot(R"(Root window id: (0x[0-9a-f]+))"), kParent(R"(Parent window id: (0x[0-9a-f]+))");
    std::string target = xid(window);
    // When the parent is the root there is no frame window, and the target stays the window
    // itself.
    if (std::regex_search(tree, root, kRoot) && std::regex_search(tree, parent, kParent) && parent[1] != root[1]) {
        target = parent[1];
    }
    return rectOf(runCommand("xwininfo -frame -id " + target));
}

QRect clientOf(QWidget* window)
{
    return rectOf(runCommand("xwininfo -id " + xid(window)));
}

} // namespace ui::testing

#include "x11_tools.h"

#include <QApplication>
#include <QElapsedTimer>

#include <array>
#include <cstdio>

namespace ui::testing {

std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), int(buffer.size()), pipe)) {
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

} // namespace ui::testing

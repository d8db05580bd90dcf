// The one offscreen QApplication of a UI benchmark, and a loop that runs its events until a
// condition holds.
#pragma once

#include <ui_log.h>

#include <QApplication>

#include <cstdlib>

namespace ui::testing {

// Made on first use, with a silent log sink: the windows log their start-up, and writing that
// to the terminal would dominate the timing.
inline QApplication& benchApp(const char* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ui::log::addSink([](ui::log::Level, std::string_view, std::string_view) {});
        return new QApplication(argc, argv);
    }();
    return *instance;
}

template <class Done>
void pumpUntil(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace ui::testing

// The offscreen QApplication of a UI benchmark, and a loop that runs its events until a condition
// holds.
#pragma once

#include <ui_log.h>

#include <QApplication>

#include <cstdlib>

namespace ui::testing {

// The offscreen platform, and a silent log sink (its id): the windows log their start-up, and
// writing that to the terminal would dominate the timing.
inline int prepareOffscreen()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return ui::log::addSink([](ui::log::Level, std::string_view, std::string_view) {});
}

// One for the whole run, made on first use.
inline QApplication& benchApp(const char* name)
{
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(name), nullptr};
    static QApplication* instance = [] {
        prepareOffscreen();
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// One for the span of a benchmark function, in a binary whose other benchmarks time a
// QApplication's own start: those may then run at any point of the run, also between others.
class BenchApp
{
public:
    explicit BenchApp(const char* name)
        : m_argv{const_cast<char*>(name), nullptr}
    {}
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;
    ~BenchApp() { ui::log::removeSink(m_quiet); }

private:
    int m_quiet = prepareOffscreen();
    int m_argc = 1;
    char* m_argv[2];
    QApplication m_app{m_argc, m_argv};
};

template <class Done>
void pumpUntil(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace ui::testing

#pragma once

// What the tests against real programs behind a pty share: the screen as text, and polling
// until the program's output arrived.

#include <terminal_emulator.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace ui::terminal::testing {

// Every line of the current buffer, each ended by "\n".
inline std::string allLines(const TerminalEmulator& terminal)
{
    std::string out;
    for (int i = 0; i < terminal.lineCount(); ++i) {
        out += terminal.line(i).text() + "\n";
    }
    return out;
}

// Runs `step`, then checks `condition`, until it holds or 15 s passed.
inline bool pollUntil(const std::function<void()>& step, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace ui::terminal::testing

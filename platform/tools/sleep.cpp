// The sleep stand-in: the bundle-swap script polls with 1 s and 2 s sleeps; here each sleep lasts
// a hundredth of the time asked, so a test of a full 30-try wait takes a second, not ninety.
// Every call is recorded (<root>/var/log/sleep.jsonl). Operands as GNU sleep's: NUMBER[smhd].

#include "standin_call.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv)
{
    if (!standin::start_call("sleep", argc, argv)) {
        return 1;
    }
    if (argc < 2) {
        std::fputs("sleep: missing operand\n", stderr);
        return 1;
    }
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const double value = std::strtod(argv[i], &end);
        const std::string unit = end;
        const double scale = unit.empty() || unit == "s" ? 1
                             : unit == "m"               ? 60
                             : unit == "h"               ? 3600
                             : unit == "d"               ? 86400
                                                         : -1;
        if (end == argv[i] || scale < 0 || value < 0) {
            std::fprintf(stderr, "sleep: invalid time interval '%s'\n", argv[i]);
            return 1;
        }
        seconds += value * scale;
    }
    const double scaled = seconds / 100;
    timespec pause{static_cast<time_t>(scaled), static_cast<long>((scaled - static_cast<time_t>(scaled)) * 1e9)};
    while (::nanosleep(&pause, &pause) != 0) {
    }
    return 0;
}

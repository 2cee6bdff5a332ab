/*
 * Composes the closing line of a run and prints it only to a terminal, which keeps it out of
 * redirected output.
 */
#include "driver/output/run_summary.h"

#include <unistd.h>

#include <cmath>

namespace admixsweep {

std::string summary_text(const char* program, std::int64_t points, double elapsed_seconds,
                         int threads, int processes, const char* kernel) {
    char time[48];
    // From 59.995 on, two decimals could show "60.00 s", so the clock form takes over; 59.996 is
    // rounded down and shown as 0:00:59.
    if (elapsed_seconds < 59.995) {
        std::snprintf(time, sizeof time, "%.2f s", elapsed_seconds);
    } else {
        const long long s = static_cast<long long>(std::floor(elapsed_seconds));
        // 3723 seconds give 1, 62 % 60 = 2 and 3, shown as 1:02:03.
        std::snprintf(time, sizeof time, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    }
    std::string text = std::string(program) + ": " + std::to_string(points) + " points in " + time +
                       ", " + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    if (processes > 1) text += " in " + std::to_string(processes) + " processes";
    return text + ", " + kernel + " kernel";
}

void show_summary(std::FILE* stream, bool enabled, const std::string& text) {
    if (!enabled || !isatty(fileno(stream))) return;
    std::fprintf(stream, "%s\n", text.c_str());
    std::fflush(stream);
}

}  // namespace admixsweep

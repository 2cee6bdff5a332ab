/*
 * Turns the discordant counts into proportions of all points and prints them as one line, passing
 * a failed write to the caller.
 */
#include "driver/output/report.h"

namespace admixsweep {

bool write_report(std::FILE* out, const Counts& counts, std::int64_t points) {
    const double total = static_cast<double>(points);
    const double p5 = static_cast<double>(counts.at5) / total;
    const double p1 = static_cast<double>(counts.at1) / total;
    if (std::fprintf(out, "%lf, %lf\n", p5, p1) < 0) return false;
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep

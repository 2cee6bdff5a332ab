/*
 * Prints the parameter ranges and the point count as tab-separated lines, giving up at the first
 * write that fails.
 */
#include "driver/output/dry_run.h"

#include <charconv>
#include <cmath>

namespace admixsweep {

std::string shortest_real(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char text[32];
    // to_chars writes no terminator, so r.ptr marks the end. The longest shortest form of a double
    // has 24 characters, which fits in 32.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

bool write_dry_run(std::FILE* out, const ParamTable& written, std::int64_t points) {
    if (std::fputs("parameter\tsymbol\tlow\thigh\tcount\n", out) < 0) return false;
    for (int k = 1; k <= kParameterCount; ++k) {
        const ParamRange& e = written[k - 1];
        if (std::fprintf(out, "%d\t%s\t%s\t%s\t%d\n", k, parameter_symbol(k),
                         shortest_real(e.low).c_str(), shortest_real(e.high).c_str(),
                         static_cast<int>(e.count)) < 0)
            return false;
    }
    // The flush brings out failures of writes that were still buffered.
    return std::fprintf(out, "points\t%lld\n", static_cast<long long>(points)) >= 0 &&
           std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep

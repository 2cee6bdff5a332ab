/*
 * Writes the listing of a dry run as tab-separated lines, and turns a sweep's estimated seconds
 * into rounded text. The writers report failure through their result, while the text functions
 * only build strings.
 */
#include "driver/output/dry_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace admixsweep {

std::string shortest_real(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Room enough: the longest shortest form has 24 characters, as in -2.2250738585072014e-308.
    char text[32];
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
    // The flush is part of the result, because a full disk may show only when the buffer is
    // written out.
    return std::fprintf(out, "points\t%lld\n", static_cast<long long>(points)) >= 0 &&
           std::fflush(out) == 0 && !std::ferror(out);
}

namespace {

std::string two_digits(double v) {
    char text[64];
    // From 99.5 on two digits round to a whole number of tens or more.
    if (v >= 99.5) {
        // The scale is the place value of the second digit: 1234 gives 100, so 12.34 rounds to 12
        // and prints as 1200, where %.2g would print 1.2e+03.
        const double scale = std::pow(10.0, std::floor(std::log10(v)) - 1);
        std::snprintf(text, sizeof text, "%.0f", std::round(v / scale) * scale);
    } else {
        // Below 0.0001 %.2g would turn to an exponent, so shorter times show as 0.0001.
        std::snprintf(text, sizeof text, "%.2g", std::max(v, 1e-4));
    }
    return text;
}

}  // namespace

std::string estimate_text(double seconds) {
    std::string text = two_digits(seconds) + " s";
    // Largest unit first, each from two of it on: 7200 s adds 2 h, while 7199 s is still given in
    // minutes.
    if (seconds >= 2 * 365 * 86400.0)
        text += " (" + two_digits(seconds / (365 * 86400.0)) + " years)";
    else if (seconds >= 2 * 86400)
        text += " (" + two_digits(seconds / 86400) + " days)";
    else if (seconds >= 2 * 3600)
        text += " (" + two_digits(seconds / 3600) + " h)";
    else if (seconds >= 120)
        text += " (" + two_digits(seconds / 60) + " min)";
    return text;
}

bool write_dry_run_estimate(std::FILE* out, double seconds, int threads) {
    return std::fprintf(out, "estimate\tabout %s on %d thread%s\n", estimate_text(seconds).c_str(),
                        threads, threads == 1 ? "" : "s") >= 0 &&
           std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep

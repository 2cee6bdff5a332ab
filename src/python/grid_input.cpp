/*
 * Builds a GridInput from a parameter file or from ranges given as values, and turns ranges back
 * into file text. Both inputs end in check_grid, which decides `ok`; a file that fails earlier
 * returns with os_error or error filled. Given values bypass the reader, so that path derives the
 * table and collects the domain warnings itself.
 */
#include "python/grid_input.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "driver/input/coupled_ranges.h"
#include "driver/input/param_domains.h"
#include "driver/output/breakdown.h"

namespace admixsweep {

namespace {

std::string real_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return round_trip_text(v);
}

}  // namespace

ParamTable sweep_table(const ParamTable& written) {
    ParamTable table = written;
    // Parameter numbers are 1-based, table slots 0-based. A written 5 percent becomes 0.05;
    // theta's count stays unchanged.
    table[kTheta - 1].low = written[kTheta - 1].low / 100.0;
    table[kTheta - 1].high = written[kTheta - 1].high / 100.0;
    return table;
}

GridInput read_grid_file(const std::string& path) {
    GridInput in;
    DigestingReader reader;
    std::FILE* stream = reader.open(path);
    if (!stream) {
        in.os_error = errno;
        return in;
    }
    if (!read_parameters(stream, in.file, in.error)) return in;
    if (!reader.finish(in.digest)) {
        // A failure that leaves errno at 0 becomes EIO, because outcome() in module.cpp recognises
        // a file failure by a non-zero os_error.
        in.os_error = errno != 0 ? errno : EIO;
        return in;
    }
    in.ok = check_grid(in.file, in.points, in.error);
    return in;
}

GridInput check_grid_values(const ParamTable& written) {
    GridInput in;
    in.file.written = written;
    in.file.table = sweep_table(written);
    in.file.line.fill(0);
    for (int k = 1; k <= kParameterCount; ++k) {
        const ParamRange& r = written[k - 1];
        check_domain(k, r.low, r.high, r.count, 0, in.file.warnings);
        if (k == kP2 || k == kQ2)
            check_coupled_range(k, r, written[(k == kP2 ? kP1 : kQ1) - 1], 0, in.file.warnings);
    }
    in.ok = check_grid(in.file, in.points, in.error);
    return in;
}

std::string grid_file_text(const ParamTable& written) {
    std::string text = "admixsweep grid: low high count of each parameter, theta in percent\n";
    for (int k = 1; k <= kParameterCount; ++k) {
        const ParamRange& r = written[k - 1];
        text += real_text(r.low) + " " + real_text(r.high) + " " + std::to_string(r.count) + "\n";
        // The label names range k + 1, so it stands directly above the range it describes; the
        // last range is followed by an empty line.
        text += k < kParameterCount ? std::string("parameter ") + std::to_string(k + 1) + ": " +
                                          parameter_symbol(k + 1) + "\n"
                                    : std::string("\n");
    }
    return text;
}

}  // namespace admixsweep

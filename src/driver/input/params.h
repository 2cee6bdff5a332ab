#ifndef ADMIXSWEEP_PARAMS_H
#define ADMIXSWEEP_PARAMS_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/input/param_domains.h"
#include "driver/input/parameter_names.h"

namespace admixsweep {

constexpr int kParameterCount = 16;

// Entry numbers (1-based, file order) of the parameter table.
enum ParamIndex {
    kT = 1,
    kG,
    kTheta,
    kN,
    kP1,
    kQ1,
    kP2,
    kQ2,
    kF0_1,
    kF1_1,
    kF2_1,
    kF0_2,
    kF1_2,
    kF2_2,
    kH1,
    kH2
};

// One range of the parameter file: the grid runs over `count` values from
// `low` to `high` by the grid rule of driver/model/grid.h.
struct ParamRange {
    double low;
    double high;
    std::int32_t count;
};

// The sixteen ranges in file order; entry k is at index k - 1.
using ParamTable = std::array<ParamRange, kParameterCount>;

// The table together with the line of the file each range was read from,
// and the warnings of the reading (ReadWarning: param_domains.h), in file
// order.
struct ParamFile {
    ParamTable table;
    std::array<int, kParameterCount> line;
    // The ranges as written in the file: entry 3 (theta) still in percent.
    ParamTable written;
    std::vector<ReadWarning> warnings;
};

// Reads and discards characters from `stream` until n line feeds have been
// consumed and returns n. If the stream delivers no further character (end of
// file or read error) first, returns minus the number of line feeds consumed
// (0 when none). With n < 1 reads nothing and returns n. Every byte other than
// '\n' (NUL and '\r' included) is an ordinary character.
std::int32_t discardlines(std::FILE* stream, std::int32_t n);

// A failure to read the parameter file: the 1-based line where it was found
// (0 when no line applies) and a message without file name or line.
struct ReadError {
    int line;
    std::string message;
    // Lines to show after the message, each ending in a line feed, or "":
    // for a field that is not a number, the line with a caret under the place
    // where it should start (diagnostics.h) and a "note: " line saying what
    // was read before it.
    std::string context = "";
};

// Reads the sixteen ranges from `stream` positioned at the start of the file:
// steps over line 1, then for each k reads "%lf %lf %d" (with exactly the
// formatted-input rules of the C library) and steps over two line ends; the
// low and high of entry 3 are divided by 100.0 (percent to fraction) in
// `file.table`, while `file.written` keeps them as read.
// Counts are not judged here (see check_grid). Warnings go to
// `file.warnings`: a count followed directly (no white space between) by a
// letter, digit, point, comma, underscore or sign, which the reading ignores
// ("3.5", "3e2", "3O", "3,"; not a zero fraction such as "3.0"), and every
// value outside its parameter's domain (check_domain). Returns true on success;
// otherwise false with `error` naming the line and the parameter, and with
// `file` partially filled. A count outside the 32-bit range is an error.
bool read_parameters(std::FILE* stream, ParamFile& file, ReadError& error);

// Checks that the grid can be swept: every count at least 1 and the product
// of the sixteen counts at most 2^63 - 1. On success stores the product in
// `points` and returns true; otherwise returns false with `error` set.
bool check_grid(const ParamFile& file, std::int64_t& points, ReadError& error);

}  // namespace admixsweep

#endif

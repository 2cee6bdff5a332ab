#ifndef ADMIXSWEEP_GRID_INPUT_H
#define ADMIXSWEEP_GRID_INPUT_H

// A grid as the Python module receives it, read from a parameter file or
// given as sixteen ranges, and checked exactly as the program checks it: the
// same reading, the same warnings and the same messages.

#include <cstdint>
#include <string>

#include "driver/input/file_digest.h"
#include "driver/input/params.h"

namespace admixsweep {

// The outcome of reading or checking a grid. `file.written` holds the ranges
// as written (theta in percent), `file.table` the ranges the sweep starts from
// (theta divided by 100.0, as the reading does).
struct GridInput {
    ParamFile file{};
    FileDigest digest;        // of the file's bytes (read_grid_file only)
    std::int64_t points = 0;  // set when `ok`
    bool ok = false;
    int os_error = 0;        // an errno when the file could not be opened or read
    ReadError error{0, ""};  // the failure otherwise (line 0: no line applies)
};

// Reads the parameter file at `path` as the program does (load_parameter_file
// with a digest): every byte is read and hashed, the sixteen ranges are read
// and the grid is checked (check_grid). A file that cannot be opened (a
// directory counts as one) or read sets `os_error`; a bad file sets `error`.
// The warnings of the reading are in file.warnings in every case, as far as
// the reading got.
GridInput read_grid_file(const std::string& path);

// Checks sixteen ranges given as values, `written` as a parameter file would
// hold them (theta in percent): the warnings of the file's reading for values
// outside their domains (check_domain, line 0) and the grid check. Lines are 0.
GridInput check_grid_values(const ParamTable& written);

// The table the sweep starts from for ranges as written: theta divided by
// 100.0, exactly as the reading divides it; the others as they are.
ParamTable sweep_table(const ParamTable& written);

// The text of a parameter file that reads back as exactly `written`: a title
// line, then each range on its own line with its parameter's name on the line
// after it (the lines a reader steps over). Reals are written in the shortest
// form that reads back to the same double ("nan", "inf" and "-inf" for those
// that are not finite).
std::string grid_file_text(const ParamTable& written);

}  // namespace admixsweep

#endif

#ifndef ADMIXSWEEP_HTML_POWER_H
#define ADMIXSWEEP_HTML_POWER_H

// The HTML report's power section (a run with --power): what the means are,
// the power table as the --power file has it, and the grid points of the
// largest and the least difference at every critical value.

#include <string>
#include <vector>

#include "driver/output/power_table.h"

namespace admixsweep {

// Appends <section id="power"> for `rows` (power_rows, one per critical
// value) to `html`: a note on the means, the table (id "power-table", the
// --power file's columns and values, sortable) and the extremes' table (id
// "power-points": critical, extreme ("largest" or "least"), difference and
// the sixteen values of the point, theta as a fraction; no row for a
// critical value without a defined point). Returns false (errno set, or
// EIO) when the table's text could not be made.
bool power_section(std::string& html, const std::vector<PowerRow>& rows);

}  // namespace admixsweep

#endif

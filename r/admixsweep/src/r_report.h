#ifndef ADMIXSWEEP_R_REPORT_H
#define ADMIXSWEEP_R_REPORT_H

// The HTML report of a sweep from R: the program's --report page, written as
// the program writes it (refused on the parameter file, opened before the
// sweep so that a place that cannot take it fails at once, put in place whole
// after the sweep).

#include <string>

#include "driver/output/output_file.h"
#include "python/module_sweep.h"

namespace admixsweep_r {

// Why a report could not be written: `message` is the program's, `os_error`
// the errno of a file that could not be opened, written or put in place (0
// for a refusal: the report would be the parameter file).
struct ReportFailure {
    std::string message;
    int os_error = 0;
};

// Opens `file` to become `target`, unless `target` is the parameter file
// `parameter_path` ("" for a grid given as values). Returns true; or false
// with `failure` set and nothing created.
bool open_report(const std::string& target, const std::string& parameter_path,
                 admixsweep::OutputFile& file, ReportFailure& failure);

// Writes the page of a complete run to the opened `file` and puts it in
// place. Returns true; or false with `failure` set, the temporary removed
// and the target as it was.
bool write_report(const admixsweep::ModuleSweep& run, admixsweep::OutputFile& file,
                  ReportFailure& failure);

}  // namespace admixsweep_r

#endif

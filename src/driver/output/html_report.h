#ifndef ADMIXSWEEP_HTML_REPORT_H
#define ADMIXSWEEP_HTML_REPORT_H

// The report of a run (--report FILE.html): one HTML5 document that needs
// nothing but itself. Its style sheet (with a print style) and its few lines
// of script (sortable tables) are inline, its pictures are data: addresses;
// it loads no file, script or font and names no address but its own
// fragments. Its sections, each a <section> with the id given:
//   provenance  program, version, command line, working directory, host, the
//               parameter file (name, bytes, SHA-256), start, finish,
//               elapsed seconds, threads, processes, kernel, checkpoint use;
//   ranges      the sixteen ranges as written;
//   result      the report line (a dry run: that nothing was swept, and the
//               estimate);
//   thresholds  at every critical value: discordant points, proportion and
//               the split into spurious, masked and undefined (not in a dry
//               run);
//   power       with --power: the power table, the grid points of the
//               largest and the least difference, what the means are
//               (html_power.h);
//   breakdown   the breakdown's picture and table, when the run made them;
//   maps        the maps' picture and table, when the run made them.
// Every fact comes from the run record (run_record.h), so the two agree.

#include <cstdio>
#include <string>

#include "driver/output/breakdown_output.h"
#include "driver/output/output_file.h"
#include "driver/output/run_record.h"

namespace admixsweep {

// Which of the tally's sections the report holds; each needs the tally.
// (The power section comes from facts.power: present when it is filled.)
struct ReportParts {
    bool breakdown = false;  // the per-parameter breakdown (--breakdown, --plot)
    bool maps = false;       // the two-parameter maps (--maps, --maps-plot)
};

// The report of a run with `facts` (complete for a sweep that ran, as for
// make_record; a dry run's otherwise) and, for the sections of `parts`, the
// tally's `content` (null: no such section), whose provenance the pictures
// carry as the --plot and --maps-plot files do.
struct ReportInput {
    const RunFacts& facts;
    const TalliedContent* content = nullptr;
    ReportParts parts;
};

// The document of `input`. Returns false (errno set, or EIO) when a
// picture's or the report line's text could not be made; throws what
// make_record throws.
bool html_report_text(const ReportInput& input, std::string& html);

// The file of --report: opened before the sweep, written after it, as the
// record (run_record.h's RecordFile).
class HtmlReportFile {
  public:
    // Opens the temporary that becomes `name` (empty: no report). Returns 0,
    // or 1 after "<program>: cannot open '<name>' for writing: <reason>" on
    // standard error.
    int open(const char* program, const std::string& name);

    bool wanted() const { return file_.pending(); }

    // Writes the report of `input` and puts the file in place. Returns 0, or
    // 1 after "<program>: error writing '<name>': <reason>" (or "cannot
    // replace ...") on standard error, with the temporary removed.
    int write(const char* program, const ReportInput& input);

    // Removes the temporary; a file at the target stays as it was.
    void discard() { file_.discard(); }

  private:
    OutputFile file_;
};

}  // namespace admixsweep

#endif

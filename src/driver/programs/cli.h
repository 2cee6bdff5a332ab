#ifndef ADMIXSWEEP_CLI_H
#define ADMIXSWEEP_CLI_H

#include <string>
#include <vector>

#include "driver/engine/map_tally.h"
#include "driver/model/critical_values.h"
#include "driver/output/figure_style.h"

namespace admixsweep {

// The most seconds --checkpoint-every and --max-time take: one year, far
// beyond any job, and far inside what the steady clock can add to now.
constexpr double kMaxSeconds = 31536000;
constexpr const char* kMaxSecondsText = "31536000, that is 365 days";

// The largest --figure-width and --figure-height, in inches, and the range
// of --font-size, in points.
constexpr double kMaxFigureInches = 100, kMinFontPoints = 2, kMaxFontPoints = 72;

// The parameter file name that stands for standard input (also after
// "--"; "./-" names a file called "-"), and the name messages give it.
constexpr const char* kStandardInput = "-";
constexpr const char* kStandardInputName = "<stdin>";

struct Options {
    std::string parameter_file = "parameter.txt";
    int threads = 0;  // 0: all hardware threads
    bool quiet = false;
    std::string breakdown_file;     // --breakdown: the per-parameter table (empty: none)
    std::string plot_file;          // --plot: the per-parameter SVG plot (empty: none)
    std::string record_file;        // --record: the JSON record of the run (empty: none)
    std::string report_file;        // --report: the self-contained HTML report (empty: none)
    bool dry_run = false;           // --dry-run: read and check the file, no sweep
    bool strict = false;            // --strict: every warning about the parameter file is an error
    std::string checkpoint_file;    // --checkpoint: progress saved and resumed (empty: none)
    double checkpoint_every = 300;  // --checkpoint-every: seconds between checkpoints
    double max_time = 0;            // --max-time: seconds before a clean stop (0: no limit)
    bool restart = false;           // --restart: discard the checkpoint and start afresh
    CriticalValues critical;        // 3.8414, 6.6345, then --critical and --alpha in order
    std::vector<MapPair> maps;      // --map X:Y in order, each once (empty: every pair)
    std::string maps_file;          // --maps: the two-parameter maps' table (empty: none)
    std::string maps_plot_file;     // --maps-plot: the maps as an SVG, PDF or PNG (empty: none)
    FigureStyle figure;             // --figure-width, --figure-height, --font-size, --shared-scale
    std::string power_file;         // --power: the power table (empty: none)
    bool help = false;
    bool version = false;
};

// Parses argv (through CLI11, without its generated help). Options come in
// any order, each as "--name VALUE" or "--name=VALUE"; "--" ends them; at
// most one PARAMETER_FILE. Returns true on success; otherwise false with
// `error` set to a one-line message (without the program name), e.g.
// "unknown option '--bogus'", "option '--plot' needs a file name",
// "invalid thread count '0' (expected a whole number from 1 to 4096)".
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// Help lines that admixsweep and admixsweep-mpi share, as string literals so
// that each program's help text stays one literal.
#define ADMIXSWEEP_HELP_SHARED_OPTIONS                                               \
    "  --breakdown FILE\n"                                                           \
    "                also write FILE: for every parameter and every index of\n"      \
    "                its grid and every critical value, the points, how many\n"      \
    "                are discordant and which way (spurious, masked,\n"              \
    "                undefined), as tab-separated text\n"                            \
    "  --plot FILE   also write FILE: the same as an SVG picture, one panel per\n"   \
    "                parameter with more than one value (a PDF for a FILE\n"         \
    "                ending in .pdf, a PNG of 300 dpi for .png)\n"                   \
    "  --critical C  also count at the critical value C (finite, above 0) in\n"      \
    "                the breakdown, the plot and the record; may be repeated\n"      \
    "  --alpha A     also count at the upper-A point of chi-square with one\n"       \
    "                degree of freedom (0 < A < 1); may be repeated\n"               \
    "  --map X:Y     a two-parameter map of x = X by y = Y for --maps and\n"         \
    "                --maps-plot (symbols as printed, or theta, h1, h2, f01,\n"      \
    "                f11, f21, f02, f12, f22); may be repeated. Without it:\n"       \
    "                every pair of parameters with more than one value\n"            \
    "  --maps FILE   also write FILE: for every map, cell and critical value,\n"     \
    "                the points, how many are discordant and which way, as\n"        \
    "                tab-separated text\n"                                           \
    "  --maps-plot FILE\n"                                                           \
    "                also write FILE: the maps as SVG heatmaps, one per map\n"       \
    "                and critical value (PDF or PNG as for --plot), each\n"          \
    "                critical value on a colour scale of its own; at most 240\n"     \
    "                heatmaps\n"                                                     \
    "  --shared-scale\n"                                                             \
    "                with --maps-plot: one colour scale for every heatmap\n"         \
    "  --figure-width INCHES, --figure-height INCHES\n"                              \
    "                the pictures' size on paper (up to 100 inches; without\n"       \
    "                them, 96 pixels to the inch); the panels flow into the\n"       \
    "                columns the width holds, the height fits the drawing in\n"      \
    "  --font-size POINTS\n"                                                         \
    "                the pictures' tick labels in POINTS points (2 to 72;\n"         \
    "                default 7.5); the other texts in proportion\n"                  \
    "  --power FILE  also write FILE: for every critical value, the chance that a\n" \
    "                study rejects in the admixed and in the averaged population\n"  \
    "                (means over the grid), their difference and disagreement,\n"    \
    "                and the false-positive rate of the null companions, as\n"       \
    "                tab-separated text; with --breakdown or --maps, the same per\n" \
    "                row or cell\n"                                                  \
    "  --record FILE\n"                                                              \
    "                also write FILE: a JSON record of the run (program,\n"          \
    "                version, command line, the parameter file's SHA-256, the\n"     \
    "                ranges, the exact counts and their split at every\n"            \
    "                critical value, threads, kernel, start, end and duration)\n"    \
    "  --report FILE\n"                                                              \
    "                also write FILE: one self-contained HTML page of the run\n"     \
    "                (the record's facts, the ranges, the report line, the\n"        \
    "                counts at every critical value, and the breakdown's and\n"      \
    "                the maps' pictures and tables when they were asked for)\n"      \
    "  --dry-run     read and check the parameter file and the options, print the\n" \
    "                ranges, the number of grid points and the sweep's time as\n"    \
    "                estimated from a short sample, and exit without sweeping\n"     \
    "  --strict      every warning about the parameter file is an error\n"           \
    "  --checkpoint FILE\n"                                                          \
    "                save the progress in FILE (and the one before in\n"             \
    "                FILE.prev) every --checkpoint-every seconds and when\n"         \
    "                stopped; when FILE exists, continue from it: the results\n"     \
    "                are those of an uninterrupted run. SIGTERM, SIGINT,\n"          \
    "                SIGUSR1 and SIGHUP then stop the run cleanly with exit\n"       \
    "                status 3. One run at a time: FILE.lock holds the lock.\n"       \
    "  --checkpoint-every SECONDS\n"                                                 \
    "                with --checkpoint: seconds between checkpoints (default\n"      \
    "                300, at most 31536000: a year)\n"                               \
    "  --max-time SECONDS\n"                                                         \
    "                with --checkpoint: stop cleanly (exit status 3) before\n"       \
    "                the run has taken SECONDS seconds (at most 31536000)\n"         \
    "  --restart     with --checkpoint: discard FILE and FILE.prev and start\n"      \
    "                afresh\n"                                                       \
    "  -h, --help    show this help and exit\n"                                      \
    "  -V, --version show the version and exit\n"
#define ADMIXSWEEP_HELP_WARNINGS                                                  \
    "Warnings about the parameter file (text directly after a count, a value\n"   \
    "outside its parameter's natural range, theta above 50 percent, a p1 or q1\n" \
    "of one value that overrides the factors of p2 or q2) go to standard\n"       \
    "error, and the run goes on with the values as given; with --strict they\n"   \
    "stop it. A PARAMETER_FILE of - is standard input (./- is the file -).\n"
#define ADMIXSWEEP_HELP_EXIT_STATUS                                            \
    "Exit status: 0 when the line (or the --dry-run listing) was printed, 1\n" \
    "for a bad or unreadable parameter file, a failed write, or a warning\n"   \
    "with --strict, 2 for a bad command line (an output on the parameter\n"    \
    "file included), 128 + n when stopped by signal n (130: SIGINT, 143:\n"    \
    "SIGTERM). With --checkpoint: 1 also for a checkpoint that does not\n"     \
    "belong to the run or a directory that cannot take it, 2 also for a\n"     \
    "checkpoint in use by another run or a file at FILE that is not a\n"       \
    "checkpoint, 3 when stopped with the progress saved (run the same\n"       \
    "command again to go on).\n"

// The end of the help text that admixsweep and admixsweep-mpi share, after
// their options: the warnings, the output files of the registry
// (output_registry.h) and how they are written, the exit statuses.
std::string help_closing();

// The --help text.
const char* usage_text();

}  // namespace admixsweep

#endif

#ifndef ADMIXSWEEP_CLI_H
#define ADMIXSWEEP_CLI_H

#include <string>

namespace admixsweep {

struct Options {
    std::string parameter_file = "parameter.txt";
    int threads = 0;  // 0: all hardware threads
    bool quiet = false;
    std::string breakdown_file;  // --breakdown: the per-parameter table (empty: none)
    std::string plot_file;       // --plot: the per-parameter SVG plot (empty: none)
    bool strict = false;         // --strict: a warning about the parameter file is an error
    bool help = false;
    bool version = false;
};

// Parses argv. Returns true on success; otherwise false with `error` set to a
// one-line message (without the program name).
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// Help lines that admixsweep and admixsweep-mpi share, as string literals so
// that each program's help text stays one literal.
#define ADMIXSWEEP_HELP_SHARED_OPTIONS                                             \
    "  --breakdown FILE\n"                                                         \
    "                also write FILE: for every parameter and every index of\n"    \
    "                its grid, the points and how many are discordant at each\n"   \
    "                threshold, as tab-separated text\n"                           \
    "  --plot FILE   also write FILE: the same as an SVG picture, one panel per\n" \
    "                parameter with more than one value\n"                         \
    "  --strict      treat every warning about the parameter file as an error:\n"  \
    "                no sweep, exit status 1\n"                                    \
    "  -h, --help    show this help and exit\n"                                    \
    "  -V, --version show the version and exit\n"
#define ADMIXSWEEP_HELP_EXIT_STATUS                                              \
    "Warnings about the parameter file (text directly after a count, a value\n"  \
    "outside its parameter's natural range) go to standard error, and the run\n" \
    "goes on with the values as given; with --strict they stop it.\n"            \
    "\n"                                                                         \
    "The --breakdown and --plot files are written to a temporary file beside\n"  \
    "them and renamed into place after the sweep: an earlier file is replaced\n" \
    "only by a complete new one. An output that is the parameter file or the\n"  \
    "other output is refused. SIGINT or SIGTERM stops the sweep; nothing is\n"   \
    "written then.\n"                                                            \
    "\n"                                                                         \
    "Exit status: 0 when the line was printed, 1 for a bad or unreadable\n"      \
    "parameter file, a failed write, or a warning with --strict, 2 for a bad\n"  \
    "command line (an output on the parameter file included), 128 + n when\n"    \
    "stopped by signal n (130: SIGINT, 143: SIGTERM).\n"

// The --help text.
const char* usage_text();

}  // namespace admixsweep

#endif

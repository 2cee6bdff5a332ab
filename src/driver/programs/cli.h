#ifndef ADMIXSWEEP_CLI_H
#define ADMIXSWEEP_CLI_H

#include <string>

#include "driver/model/critical_values.h"

namespace admixsweep {

struct Options {
    std::string parameter_file = "parameter.txt";
    int threads = 0;  // 0: all hardware threads
    bool quiet = false;
    std::string breakdown_file;  // --breakdown: the per-parameter table (empty: none)
    std::string plot_file;       // --plot: the per-parameter SVG plot (empty: none)
    CriticalValues critical;     // 3.8414, 6.6345, then --critical and --alpha in order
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
    "                also write FILE: for every parameter, index of its grid\n"    \
    "                and critical value, the points, how many are discordant\n"    \
    "                and which way (spurious, masked, undefined), as\n"            \
    "                tab-separated text\n"                                         \
    "  --plot FILE   also write FILE: the same as an SVG picture, one panel per\n" \
    "                parameter with more than one value\n"                         \
    "  --critical C  also count at the critical value C (finite, above 0) in\n"    \
    "                the breakdown and the plot; may be repeated\n"                \
    "  --alpha A     also count at the upper-A point of chi-square with one\n"     \
    "                degree of freedom (0 < A < 1); may be repeated\n"             \
    "  --help        show this help and exit\n"                                    \
    "  --version     show the version and exit\n"
#define ADMIXSWEEP_HELP_EXIT_STATUS                                         \
    "Exit status: 0 when the line was printed, 1 for a bad or unreadable\n" \
    "parameter file or a failed write, 2 for a bad command line.\n"

// The --help text.
const char* usage_text();

}  // namespace admixsweep

#endif

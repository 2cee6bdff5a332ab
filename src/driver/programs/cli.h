#ifndef ADMIXSWEEP_CLI_H
#define ADMIXSWEEP_CLI_H

#include <string>

namespace admixsweep {

struct Options {
    std::string parameter_file = "parameter.txt";
    int threads = 0;  // 0: all hardware threads
    bool quiet = false;
    std::string breakdown_file;     // --breakdown: the per-parameter table (empty: none)
    std::string plot_file;          // --plot: the per-parameter SVG plot (empty: none)
    std::string checkpoint_file;    // --checkpoint: progress saved and resumed (empty: none)
    double checkpoint_every = 300;  // --checkpoint-every: seconds between checkpoints
    double max_time = 0;            // --max-time: seconds before a clean stop (0: no limit)
    bool restart = false;           // --restart: discard the checkpoint and start afresh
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
    "  --checkpoint FILE\n"                                                        \
    "                save the progress in FILE (and the one before in\n"           \
    "                FILE.prev) every --checkpoint-every seconds and when\n"       \
    "                stopped; when FILE exists, continue from it: the results\n"   \
    "                are those of an uninterrupted run. SIGTERM, SIGINT and\n"     \
    "                SIGUSR1 then stop the run cleanly with exit status 3\n"       \
    "  --checkpoint-every SECONDS\n"                                               \
    "                seconds between checkpoints (default 300)\n"                  \
    "  --max-time SECONDS\n"                                                       \
    "                with --checkpoint: stop cleanly (exit status 3) before\n"     \
    "                the run has taken SECONDS seconds\n"                          \
    "  --restart     with --checkpoint: discard FILE and FILE.prev and start\n"    \
    "                afresh\n"                                                     \
    "  --help        show this help and exit\n"                                    \
    "  --version     show the version and exit\n"
#define ADMIXSWEEP_HELP_EXIT_STATUS                                         \
    "Exit status: 0 when the line was printed, 1 for a bad or unreadable\n" \
    "parameter file, a checkpoint that does not belong to the run or a\n"   \
    "failed write, 2 for a bad command line, 3 when stopped with the\n"     \
    "progress saved in the checkpoint (run the same command to go on).\n"

// The --help text.
const char* usage_text();

}  // namespace admixsweep

#endif

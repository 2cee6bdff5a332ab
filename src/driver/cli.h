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
    bool help = false;
    bool version = false;
};

// Parses argv. Returns true on success; otherwise false with `error` set to a
// one-line message (without the program name).
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The --help text.
const char* usage_text();

}  // namespace admixsweep

#endif

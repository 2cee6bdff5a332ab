#include "driver/programs/cli.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace admixsweep {

namespace {

// The value of option `name` at argv[i]: after '=' in the same argument, or
// the next argument (then i moves on to it). False with `error` set when
// there is none or it is empty.
bool option_value(int argc, char** argv, int& i, const char* name, const char*& value,
                  std::string& error) {
    const std::size_t n = std::strlen(name);
    if (argv[i][n] == '=') {
        value = argv[i] + n + 1;
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        value = "";
    }
    if (*value == '\0') {
        error = std::string("option '") + name + "' needs a file name";
        return false;
    }
    return true;
}

bool is_option(const char* arg, const char* name) {
    const std::size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

}  // namespace

const char* usage_text() {
    return "Usage: admixsweep [--threads N] [--quiet] [--breakdown FILE] [--plot FILE]\n"
           "                  [--critical C]... [--alpha A]... [PARAMETER_FILE]\n"
           "\n"
           "Sweeps the 16-dimensional parameter grid of PARAMETER_FILE (default:\n"
           "parameter.txt in the working directory) and prints one line: the\n"
           "proportions of grid points at which the admixed and the averaged\n"
           "homogeneous population's allele-count chi-square tests disagree at\n"
           "3.8414 (5%) and at 6.6345 (1%).\n"
           "\n"
           "Options:\n"
           "  --threads N   use N worker threads (default: every CPU this process\n"
           "                may run on); the result is the same for every N\n"
           "  --quiet       no progress line on standard error (the line, showing\n"
           "                percent done, points per second and time left, appears\n"
           "                only when standard error is a terminal and the run takes\n"
           "                more than about a second; it is erased at the "
           "end)\n" ADMIXSWEEP_HELP_SHARED_OPTIONS
           "\n"
           "The sweep uses the widest vector unit of the CPU (AVX2 where there is one)\n"
           "and gives the same counts, bit for bit, on every CPU.\n"
           "\n" ADMIXSWEEP_HELP_EXIT_STATUS;
}

bool parse_options(int argc, char** argv, Options& options, std::string& error) {
    bool have_file = false;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!only_files && std::strcmp(arg, "--") == 0) {
            only_files = true;
        } else if (!only_files && std::strcmp(arg, "--help") == 0) {
            options.help = true;
        } else if (!only_files && std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else if (!only_files && std::strcmp(arg, "--quiet") == 0) {
            options.quiet = true;
        } else if (!only_files && (std::strcmp(arg, "--threads") == 0 ||
                                   std::strncmp(arg, "--threads=", 10) == 0)) {
            const char* value = nullptr;
            if (arg[9] == '=') {
                value = arg + 10;
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error = "option '--threads' needs a value";
                return false;
            }
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || errno != 0 || n < 1 || n > 4096) {
                error = std::string("invalid thread count '") + value +
                        "' (expected a whole number from 1 to 4096)";
                return false;
            }
            options.threads = static_cast<int>(n);
        } else if (!only_files && (is_option(arg, "--breakdown") || is_option(arg, "--plot"))) {
            const bool breakdown = is_option(arg, "--breakdown");
            const char* value = nullptr;
            if (!option_value(argc, argv, i, breakdown ? "--breakdown" : "--plot", value, error))
                return false;
            (breakdown ? options.breakdown_file : options.plot_file) = value;
        } else if (!only_files && (is_option(arg, "--critical") || is_option(arg, "--alpha"))) {
            const bool value = is_option(arg, "--critical");
            const char* name = value ? "--critical" : "--alpha";
            const char* text = nullptr;
            if (!option_value(argc, argv, i, name, text, error)) {
                error = std::string("option '") + name + "' needs a number";
                return false;
            }
            if (!(value ? options.critical.add_value(text, error)
                        : options.critical.add_alpha(text, error)))
                return false;
        } else if (!only_files && arg[0] == '-' && arg[1] != '\0') {
            error = std::string("unknown option '") + arg + "'";
            return false;
        } else {
            if (have_file) {
                error = "only one parameter file may be given";
                return false;
            }
            options.parameter_file = arg;
            have_file = true;
        }
    }
    return true;
}

}  // namespace admixsweep

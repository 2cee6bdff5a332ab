// admixsweep: how often does mixing two subpopulations change the outcome of
// a case-control allele association test? Sweeps the parameter grid of a
// parameter file and prints the proportions of discordant grid points.

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/cli.h"
#include "driver/params.h"
#include "driver/report.h"
#include "driver/sweep.h"
#include "numlib/random.h"

#ifndef ADMIXSWEEP_VERSION
#define ADMIXSWEEP_VERSION "unknown"
#endif

namespace {

int fail_open(const std::string& name, int error) {
    std::fprintf(stderr, "admixsweep: cannot open '%s': %s\n", name.c_str(), std::strerror(error));
    return 1;
}

int fail_read(const std::string& name, const admixsweep::ReadError& e) {
    if (e.line > 0)
        std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), e.line, e.message.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.message.c_str());
    return 1;
}

int fail_write() {
    std::fprintf(stderr, "admixsweep: error writing standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The generator's start-up state; the sweep itself draws no numbers.
    numlib::unirand_s1 = 1;
    numlib::unirand_s2 = 2;
    numlib::unirand_s3 = 3;

    // A closed pipe on standard output must be a reported write error, not a
    // silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);

    admixsweep::Options options;
    std::string error;
    if (!admixsweep::parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "admixsweep: %s\nTry 'admixsweep --help'.\n", error.c_str());
        return 2;
    }
    if (options.help || options.version) {
        if (options.help)
            std::fputs(admixsweep::usage_text(), stdout);
        else
            std::printf("admixsweep %s\n", ADMIXSWEEP_VERSION);
        if (std::fflush(stdout) != 0 || std::fclose(stdout) != 0) return fail_write();
        return 0;
    }

    const std::string& name = options.parameter_file;
    std::FILE* stream = std::fopen(name.c_str(), "r");
    if (!stream) return fail_open(name, errno);
    struct stat info;
    if (fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return fail_open(name, EISDIR);
    }
    admixsweep::ParamFile file;
    admixsweep::ReadError read_error{0, ""};
    bool read_ok = admixsweep::read_parameters(stream, file, read_error);
    std::fclose(stream);
    if (!read_ok) return fail_read(name, read_error);
    std::int64_t points = 0;
    if (!admixsweep::check_grid(file, points, read_error)) return fail_read(name, read_error);

    admixsweep::SweepOptions sweep_options;
    sweep_options.threads = options.threads;
    sweep_options.progress = !options.quiet;
    admixsweep::Counts counts = admixsweep::run_sweep(file.table, sweep_options);

    if (!admixsweep::write_report(stdout, counts, points)) return fail_write();
    if (std::fclose(stdout) != 0) return fail_write();
    return 0;
}

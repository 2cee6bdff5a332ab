// admixsweep: how often does mixing two subpopulations change the outcome of
// a case-control allele association test? Sweeps the parameter grid of a
// parameter file and prints the proportions of discordant grid points.

#include "driver/programs/cli.h"
#include "driver/programs/run_sequence.h"
#include "driver/programs/run_setup.h"

#ifndef ADMIXSWEEP_VERSION
#define ADMIXSWEEP_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    const admixsweep::RunClock started = admixsweep::RunClock::now();
    admixsweep::start_process();
    admixsweep::ProcessGroup alone;
    return admixsweep::run_program({"admixsweep", ADMIXSWEEP_VERSION, admixsweep::usage_text()},
                                   alone, argc, argv, started);
}

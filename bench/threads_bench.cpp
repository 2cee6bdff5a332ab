// What the engine's threads give on a study-shaped grid of about 4e9 points:
// one thread, T threads in one process, and the same total work split over T
// independent one-thread processes (each sweeps its own slice of t), all in
// one run. The processes show what the machine itself gives T parallel
// sweeps (its shared caches, memory and clock under load); the threads'
// speed-up is then compared with theirs. T is the number of CPUs the program
// may run on (pin it with taskset -c to choose them) or the second argument.
// The load average before and after is printed: the machine is shared.
//
// Usage: admixsweep_threads_bench [EXAMPLE_PARAMETER_FILE] [THREADS] [ROUNDS]

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/sweep.h"

namespace {

namespace as = admixsweep;
using as::ParamTable;
using bench::now;

int usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

as::Counts sweep(const ParamTable& table, int threads) {
    ParamTable copy = table;
    as::SweepOptions o;
    o.threads = threads;
    return as::run_sweep(copy, o);
}

// The slice `i` of `parts` of t's values: the same values the whole range
// gives (up to the rounding of the end points), count / parts of them.
ParamTable slice_of_t(const ParamTable& table, int i, int parts) {
    ParamTable s = table;
    const as::ParamRange& t = table[0];
    const int m = t.count / parts;
    const double step = (t.high - t.low) / (t.count - 1);
    s[0].low = t.low + step * (i * m);
    s[0].high = t.low + step * ((i + 1) * m - 1);
    s[0].count = m;
    return s;
}

// Wall seconds of `parts` forked one-thread processes, each sweeping its
// slice; a negative value if a child failed.
double processes_seconds(const ParamTable& table, int parts) {
    const double start = now();
    std::vector<pid_t> children;
    for (int i = 0; i < parts; ++i) {
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            sweep(slice_of_t(table, i, parts), 1);
            _exit(0);
        }
        children.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ok = false;
    }
    const double s = now() - start;
    return ok ? s : -1;
}

double load_average() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
    ParamTable example;
    if (!bench::read_example("admixsweep_threads_bench", argc > 1 ? 2 : 1, argv, example)) return 1;
    const int threads = argc > 2 ? std::atoi(argv[2]) : usable_cpus();
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    if (threads < 1 || rounds < 1) {
        std::fprintf(stderr, "admixsweep_threads_bench: THREADS and ROUNDS must be at least 1\n");
        return 1;
    }
    // The study-shaped grid with t widened to a multiple of the thread count
    // near 53 values: about 4e9 points.
    ParamTable table = bench::study_grid(example);
    const int per = std::max(1, static_cast<int>(std::lround(53.0 / threads)));
    table[0].count = per * threads;
    const double points = static_cast<double>(bench::points_of(table));
    const double load_before = load_average();

    double one = 1e300, many = 1e300, procs = 1e300;
    as::Counts c1, ct;
    for (int r = 0; r < rounds; ++r) {
        if (r < 2) {  // one thread is the longest run: best of two
            const double start = now();
            c1 = sweep(table, 1);
            one = std::min(one, now() - start);
        }
        const double start = now();
        ct = sweep(table, threads);
        many = std::min(many, now() - start);
        const double p = processes_seconds(table, threads);
        if (p < 0) {
            std::fprintf(stderr, "admixsweep_threads_bench: a sweep process failed\n");
            return 1;
        }
        procs = std::min(procs, p);
    }
    const bool same = c1.at5 == ct.at5 && c1.at1 == ct.at1;
    std::printf(
        "threads on the study-shaped grid, t %d values, %.3g points, %d threads, best of %d "
        "rounds (one thread: of %d)\nload average %.2f before, %.2f after\n\n",
        table[0].count, points, threads, rounds, std::min(rounds, 2), load_before, load_average());
    std::printf(
        "| run | seconds | ns/pt | speed-up over one thread |\n|---|---:|---:|---:|\n"
        "| one thread | %.3f | %.3f | 1.00x |\n"
        "| %d threads, one process | %.3f | %.3f | %.2fx |\n"
        "| %d one-thread processes | %.3f | %.3f | %.2fx |\n\n",
        one, one / points * 1e9, threads, many, many / points * 1e9, one / many, threads, procs,
        procs / points * 1e9, one / procs);
    std::printf("threads' speed-up against the processes': %.3f\n", procs / many);
    std::printf("counts %s\n", same ? "identical on one and on all threads" : "DIFFER");
    return same ? 0 : 1;
}

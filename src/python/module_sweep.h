#ifndef ADMIXSWEEP_MODULE_SWEEP_H
#define ADMIXSWEEP_MODULE_SWEEP_H

// One sweep as the language bindings (the Python module, the R package) run
// it: the program's sweep of a checked grid, with its critical values,
// breakdown and run record, run on a thread of its own while the caller
// watches its progress and may stop it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/map_tally.h"
#include "driver/engine/sweep.h"
#include "driver/input/file_digest.h"
#include "driver/input/params.h"
#include "driver/model/critical_values.h"
#include "driver/output/breakdown.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/power_table.h"
#include "driver/output/run_record.h"

namespace admixsweep {

// The record's name for a run of the module.
constexpr const char* kModuleProgram = "admixsweep-python";

// What to sweep and how. `written` must have passed the grid check
// (grid_input.h), with `points` its number of grid points.
struct SweepRequest {
    ParamTable written{};  // the ranges as written (theta in percent)
    std::int64_t points = 0;
    std::string parameter_path;  // as given; "" for a grid given as values
    FileDigest digest;           // of the file, or of the grid's file text
    int threads = 0;             // 0: every hardware thread the process may use
    CriticalValues critical;
    bool breakdown = false;
    bool power = false;         // the power sums (--power)
    std::vector<MapPair> maps;  // the two-parameter maps to keep, each once
    std::vector<std::string> command_line;
    std::string version;
    std::string program = kModuleProgram;         // the record's "program"
    KernelVariant kernel = KernelVariant::kAuto;  // must be kernel_supported
};

class ModuleSweep {
  public:
    explicit ModuleSweep(const SweepRequest& request);
    ModuleSweep(const ModuleSweep&) = delete;
    ModuleSweep& operator=(const ModuleSweep&) = delete;

    // Runs the sweep, on whichever thread calls it, once. Returns true when
    // every unit was run; false when stop() ended it early (no result then).
    // Throws what the sweep throws.
    bool run();

    // Asks a running sweep to end: the workers finish the units they hold
    // and take no more. Safe from any thread, before or during run().
    void stop() { stop_.store(true); }

    // The grid points evaluated so far, from any thread.
    std::int64_t points_done() const { return done_.load(std::memory_order_relaxed); }
    std::int64_t points() const { return facts_.points; }

    // The worker threads the sweep starts and the kernel it runs.
    int threads() const { return facts_.threads; }
    const std::string& kernel() const { return facts_.kernel; }

    // After a complete run(): the counts (Counts::critical at every critical
    // value of the request, in its order), the report line ("%lf, %lf\n"),
    // the record as the program writes it (run_record.h), and, when the
    // request asked for the breakdown, its rows (breakdown.h), and when it
    // asked for maps, their rows as --maps writes them (maps_tsv.h); empty
    // otherwise.
    const Counts& counts() const { return facts_.counts; }
    const std::vector<CriticalValue>& critical() const { return facts_.critical; }
    std::string report_line() const;
    std::string record_text() const;
    std::vector<BreakdownRow> breakdown() const;
    std::vector<MapRow> maps() const;
    // With the request's power: the power table's rows (power_table.h);
    // empty otherwise.
    std::vector<PowerRow> power() const;
    double elapsed_seconds() const;
    // After a complete run(): the program's --report page (html_report.h),
    // with the breakdown and the maps when the request asked for them.
    std::string report_html() const;

  private:
    ParamTable table_;                 // swept: the walk raises its lows
    ParamTable as_read_;               // as it was before the sweep
    std::optional<LevelTally> tally_;  // for the breakdown and the maps
    bool breakdown_ = false;
    SweepOptions options_;
    RunFacts facts_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> done_{0};
};

// Runs sweep.run() on a new thread and waits for it on the calling thread,
// which calls `between_waits` each time `poll` passes and the sweep has not
// ended: the place for a binding's interrupts and progress, on the thread its
// interpreter expects (the wait itself takes no lock of the caller's, e.g.
// Python's GIL). Returns once the sweep's thread has ended. When
// `between_waits` throws, the sweep is stopped (its workers end within one
// batch of units), its thread joined, and the exception passed on as thrown;
// an exception of the sweep itself is rethrown once its thread has ended. No
// exception leaves while the sweep's thread runs.
void run_watched(ModuleSweep& sweep, std::chrono::milliseconds poll,
                 const std::function<void()>& between_waits);

}  // namespace admixsweep

#endif

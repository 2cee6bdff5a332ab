/*
 * Sets up one sweep from a request, runs it, and turns its counts and tallies into report text,
 * record, table rows and an HTML page. The constructor fills the facts and options, run() adds the
 * counts and the times, and the output methods read what run() left, so they come after it. The
 * options point at the object's own tally, stop flag and progress counter, through which the sweep
 * and other threads communicate. run_watched puts run() on a second thread while the caller polls.
 */
#include "python/module_sweep.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/sweep_engine.h"
#include "driver/output/html_report.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/report.h"
#include "python/grid_input.h"

namespace admixsweep {

namespace {

// What `write` puts into a stream, as a string (open_memstream).
template <class Write>
std::string written_text(Write write) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream) throw std::runtime_error("out of memory");
    const bool ok = write(stream);
    // Closing flushes the stream and settles buffer and size, so the text is read only afterwards.
    // The buffer is the caller's to free, also when the write failed.
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    if (!ok) throw std::runtime_error("out of memory");
    return text;
}

}  // namespace

ModuleSweep::ModuleSweep(const SweepRequest& request)
    : table_(sweep_table(request.written)), as_read_(table_) {
    facts_.program = request.program;
    facts_.version = request.version;
    facts_.command_line = request.command_line;
    facts_.working_directory = working_directory();
    facts_.host = host_name();
    facts_.parameter_path = request.parameter_path;
    facts_.digest = request.digest;
    facts_.written = request.written;
    facts_.points = request.points;
    facts_.critical = request.critical.list();
    breakdown_ = request.breakdown;
    // One tally serves breakdown, power and maps, so its presence alone does not tell which of
    // them was asked for.
    if (request.breakdown || request.power || !request.maps.empty())
        tally_.emplace(table_, static_cast<int>(facts_.critical.size()), request.maps,
                       request.power ? power_schema() : TallySchema());
    options_.threads = request.threads;
    options_.kernel = request.kernel;
    // The result holds the split at every critical value, as the record does.
    options_.critical = request.critical.values();
    options_.tally = tally_ ? &*tally_ : nullptr;
    options_.stop = &stop_;
    options_.points_done = &done_;
    // Needs the options set above; resolving here lets threads() and kernel() answer before run().
    facts_.threads = sweep_threads(table_, options_);
    facts_.kernel = kernel_name(resolve_kernel(options_.kernel));
}

bool ModuleSweep::run() {
    facts_.started = RunClock::now();
    facts_.counts = run_sweep(table_, options_);
    facts_.finished = RunClock::now();
    return !stop_.load();
}

std::string ModuleSweep::report_line() const {
    return written_text(
        [&](std::FILE* out) { return write_report(out, facts_.counts, facts_.points); });
}

std::string ModuleSweep::record_text() const {
    // Works on a copy, so the power rows enter the record without changing facts_.
    RunFacts facts = facts_;
    facts.power = power();
    const Record record = make_record(facts);
    return written_text([&](std::FILE* out) { return write_record(out, record); });
}

std::vector<BreakdownRow> ModuleSweep::breakdown() const {
    if (!breakdown_) return {};
    // Takes as_read_ because the sweep raises the lows in table_. The tally exists here, as the
    // constructor makes one whenever breakdown is requested.
    return breakdown_rows(as_read_, facts_.points, *tally_, facts_.critical);
}

std::vector<MapRow> ModuleSweep::maps() const {
    if (!tally_ || tally_->maps().pairs().empty()) return {};
    return map_rows(as_read_, facts_.points, *tally_, facts_.critical);
}

std::string ModuleSweep::report_html() const {
    // The pictures name the grid as the program's do; a grid given as values
    // has no file name.
    const Provenance provenance{
        facts_.program + " " + facts_.version,
        facts_.parameter_path.empty() ? "(a grid given as values)" : facts_.parameter_path,
        facts_.digest.sha256, utc_timestamp(facts_.started.wall).substr(0, 10)};
    std::optional<TalliedContent> content;
    if (tally_)
        content.emplace(as_read_, facts_.points, facts_.counts, *tally_, facts_.critical,
                        provenance);
    // A tally kept only for power still gives content, with both of these parts false.
    const ReportParts parts{breakdown_, tally_ && !tally_->maps().pairs().empty()};
    std::string html;
    if (!html_report_text(ReportInput{facts_, content ? &*content : nullptr, parts}, html))
        throw std::runtime_error("out of memory");
    return html;
}

std::vector<PowerRow> ModuleSweep::power() const {
    if (!tally_ || !has_power(tally_->schema())) return {};
    return power_rows(*tally_, facts_.points, facts_.critical);
}

double ModuleSweep::elapsed_seconds() const {
    // Qualified because the member of the same name hides the free function.
    return admixsweep::elapsed_seconds(facts_.started, facts_.finished);
}

void run_watched(ModuleSweep& sweep, std::chrono::milliseconds poll,
                 const std::function<void()>& between_waits) {
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::exception_ptr failure;
    std::thread runner([&] {
        // An exception leaving a thread's function would end the process, so it is carried over to
        // the caller.
        try {
            sweep.run();
        } catch (...) {
            failure = std::current_exception();
        }
        // Setting the flag under the mutex keeps the wake-up from falling between the waiter's
        // test and its sleep.
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
        ended.notify_all();
    });
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            // With a poll of 100 ms and a sweep of 250 ms, a quick between_waits runs twice. The
            // lock is released before that call, so the runner can finish meanwhile.
            if (ended.wait_for(lock, poll, [&] { return over; })) break;
        }
        try {
            between_waits();
        } catch (...) {
            // Stop comes before join, or the join would last for the rest of the sweep. The
            // callback's exception wins over one from the sweep.
            sweep.stop();
            runner.join();
            throw;
        }
    }
    runner.join();
    // Read without the lock, since the join orders it after the runner's write.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace admixsweep

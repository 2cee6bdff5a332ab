/*
 * Takes a run from process start-up to its closing output, around a sweep that happens elsewhere.
 * The steps that can fail print their own message and return a nonzero exit status, which the
 * caller passes on; 0 means go on. Loading fills the table, the point count and, on request, the
 * digest; these are packed into one RunFacts, from which the finishing steps build the record, the
 * report and the closing lines. Files are written before standard output, which is then closed, so
 * a process can go through only one of the endings.
 */
#include "driver/programs/run_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include "driver/output/dry_run.h"
#include "driver/output/report.h"
#include "driver/output/run_summary.h"
#include "driver/programs/output_registry.h"
#include "numlib/random.h"

namespace admixsweep {

namespace {

// Reads errno itself, so it must be called straight after the failed call, before anything else
// can change it.
int fail_write(const char* program) {
    std::fprintf(stderr, "%s: error writing standard output: %s\n", program, std::strerror(errno));
    return 1;
}

// The error is a parameter rather than errno because a directory is refused with EISDIR although
// no call has failed.
int fail_open(const char* program, const std::string& name, int error) {
    std::fprintf(stderr, "%s: cannot open '%s': %s\n", program, name.c_str(), std::strerror(error));
    return 1;
}

// A line of 0 means that the error belongs to no line, and the number is left out. The context is
// printed as it stands, so it has to bring its own newlines; an empty one prints nothing.
int fail_read(const std::string& name, const ReadError& e) {
    if (e.line > 0)
        std::fprintf(stderr, "%s:%d: %s\n", name.c_str(), e.line, e.message.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", name.c_str(), e.message.c_str());
    std::fputs(e.context.c_str(), stderr);
    return 1;
}

void print_warnings(const std::string& name, const ParamFile& file) {
    for (const ReadWarning& w : file.warnings)
        std::fprintf(stderr, "%s:%d: warning: %s\n", name.c_str(), w.line, w.message.c_str());
}

}  // namespace

void start_process() {
    numlib::unirand_s1 = 1;
    numlib::unirand_s2 = 2;
    numlib::unirand_s3 = 3;
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file-size limit (ulimit -f): the write fails with EFBIG and
    // is reported, and the temporary goes.
    std::signal(SIGXFSZ, SIG_IGN);
}

int fail_usage(const char* program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program, error.c_str(), program);
    return 2;
}

int print_help_or_version(const Options& options, const char* program, const char* usage,
                          const char* version) {
    // The help wins when both options were given.
    if (options.help)
        std::fputs(usage, stdout);
    else
        std::printf(
            "%s %s\n"
            "Copyright (c) 2026 The admixsweep developers\n"
            "License MIT: <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n",
            program, version);
    // A text longer than the stream's buffer fails in fputs itself, and the
    // flush that follows may then find nothing left to write.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0)
        return fail_write(program);
    return 0;
}

int check_output_paths(const char* program, const Options& options) {
    // Standard input may be redirected from a file, which no output may be.
    const OutputClash clash = output_clash(
        options.parameter_file == kStandardInput ? "/dev/stdin" : options.parameter_file,
        run_outputs(options));
    if (clash.message.empty()) return 0;
    // A clash between two outputs is a command line error and gets the --help hint; one that
    // involves a checkpoint file gets the plain message. Both end with 2.
    if (!clash.checkpoint) return fail_usage(program, clash.message);
    std::fprintf(stderr, "%s: %s\n", program, clash.message.c_str());
    return 2;
}

// The order of the steps decides which message the user sees: failed open, warnings, bad content,
// failed digest, bad grid, and last the --strict refusal. `points` is meant for use only after a
// return of 0.
int load_parameter_file(const char* program, const std::string& path, ParamFile& file,
                        std::int64_t& points, FileDigest* digest, bool strict) {
    // "-" is standard input, read through a descriptor of its own so that
    // closing the stream leaves the process's standard input alone.
    const bool from_stdin = path == kStandardInput;
    const std::string name = from_stdin ? kStandardInputName : path;
    DigestingReader digesting;
    std::FILE* stream = nullptr;
    if (from_stdin) {
        // The duplicate gets the lowest free descriptor and is closed on exec.
        const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) {
            stream = digest ? digesting.open_descriptor(fd) : fdopen(fd, "r");
            // A failed fdopen leaves the descriptor open, so it is closed here; with a digest it
            // was handed to `digesting` and is not touched.
            if (!stream && !digest) close(fd);
        }
        if (!stream) {
            std::fprintf(stderr, "%s: cannot read standard input: %s\n", program,
                         std::strerror(errno));
            return 1;
        }
    } else {
        stream = digest ? digesting.open(path) : std::fopen(path.c_str(), "r");
        if (!stream) return fail_open(program, name, errno);
    }
    // On Linux fopen with "r" succeeds on a directory and only the first read fails, so the case
    // is caught here and reported as a failed open.
    struct stat info;
    if (!digest && fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return fail_open(program, name, EISDIR);
    }
    ReadError error{0, ""};
    // The result is kept rather than acted on at once, so that the stream is closed and the
    // warnings are out before the error is reported. With a digest the stream is left to
    // `digesting`.
    const bool read_ok = read_parameters(stream, file, error);
    if (!digest) std::fclose(stream);
    print_warnings(name, file);
    if (!read_ok) return fail_read(name, error);
    if (digest && !digesting.finish(*digest)) {
        std::fprintf(stderr, "%s: error reading '%s': %s\n", program, name.c_str(),
                     std::strerror(errno));
        return 1;
    }
    if (!check_grid(file, points, error)) return fail_read(name, error);
    // Tested last, so that a file with a real error reports that error and not its warnings. One
    // warning reads "1 warning about", two read "2 warnings about".
    if (strict && !file.warnings.empty()) {
        const std::size_t n = file.warnings.size();
        std::fprintf(stderr, "%s: --strict: %zu warning%s about '%s'; no sweep\n", program, n,
                     n == 1 ? "" : "s", name.c_str());
        return 1;
    }
    return 0;
}

// The digest is copied as given: the caller has it filled only when an output needs it.
RunFacts describe_run(const char* program, const char* version, int argc, char** argv,
                      const Options& options, const ParamFile& file, std::int64_t points,
                      const FileDigest& digest, const RunClock& started) {
    RunFacts facts;
    facts.program = program;
    facts.version = version;
    facts.command_line.assign(argv, argv + argc);
    facts.working_directory = working_directory();
    facts.host = host_name();
    facts.parameter_path = options.parameter_file;
    facts.digest = digest;
    facts.written = file.written;
    facts.points = points;
    facts.critical = options.critical.list();
    facts.dry_run = options.dry_run;
    facts.started = started;
    return facts;
}

Provenance provenance_of(const RunFacts& facts) {
    const bool from_stdin = facts.parameter_path == kStandardInput;
    // The first ten characters of the timestamp are its date; the time of day is dropped.
    return {facts.program + " " + facts.version,
            from_stdin ? kStandardInputName : facts.parameter_path, facts.digest.sha256,
            utc_timestamp(facts.started.wall).substr(0, 10)};
}

int finish_dry_run(const char* program, RecordFile& record, HtmlReportFile& report,
                   RunFacts& facts) {
    facts.dry_run = true;
    facts.finished = RunClock::now();
    if (record.wanted())
        if (const int status = record.write(program, make_record(facts))) {
            // The report is open already, so giving up on the record must discard it too.
            report.discard();
            return status;
        }
    if (report.wanted())
        if (const int status = report.write(program, ReportInput{facts, nullptr, ReportParts{}}))
            return status;
    if (!write_dry_run(stdout, facts.written, facts.points)) return fail_write(program);
    // An estimate that is not finite is left out of the listing without failing the dry run.
    if (std::isfinite(facts.estimated_seconds) &&
        !write_dry_run_estimate(stdout, facts.estimated_seconds, facts.threads))
        return fail_write(program);
    if (std::fclose(stdout) != 0) return fail_write(program);
    return 0;
}

int finish_sweep(const char* program, const Options& options, BreakdownFiles& breakdown,
                 const ParamTable& as_read, const LevelTally* tally, RecordFile& record,
                 HtmlReportFile& report, ReportParts parts, const RunFacts& facts) {
    const Provenance provenance = provenance_of(facts);
    std::optional<TalliedContent> content;
    // Without a tally `content` stays empty: no breakdown is written and the report gets a null
    // pointer for it.
    if (tally) {
        content.emplace(as_read, facts.points, facts.counts, *tally, facts.critical, provenance);
        content->figure = options.figure;
        content->plot_format = figure_format(options.plot_file);
        content->maps_plot_format = figure_format(options.maps_plot_file);
    }
    if (breakdown.wanted() && content)
        if (const int status = breakdown.write(program, *content)) {
            record.discard();
            report.discard();
            return status;
        }
    // `facts` is const, so the power rows go into a copy, which the record and the report share.
    RunFacts with_power = facts;
    if (tally && has_power(tally->schema()))
        with_power.power = power_rows(*tally, facts.points, facts.critical);
    if (record.wanted())
        if (const int status = record.write(program, make_record(with_power))) {
            report.discard();
            return status;
        }
    if (report.wanted())
        if (const int status = report.write(
                program, ReportInput{with_power, content ? &*content : nullptr, parts}))
            return status;
    // The report line comes after the files, so a reader who sees it knows that the wanted ones
    // were written.
    if (const int status = report_and_close(program, facts.counts, facts.points)) return status;
    // Standard output is closed by now; the summary goes to standard error and has no effect on
    // the exit status.
    show_summary(stderr, !options.quiet,
                 summary_text(program, facts.points, elapsed_seconds(facts.started, facts.finished),
                              facts.threads, facts.processes, facts.kernel.c_str()));
    return 0;
}

int report_and_close(const char* program, const Counts& counts, std::int64_t points) {
    if (!write_report(stdout, counts, points)) return fail_write(program);
    // Buffered text may reach the system only at the close, so a full disk can show up here after
    // write_report has succeeded.
    if (std::fclose(stdout) != 0) return fail_write(program);
    return 0;
}

}  // namespace admixsweep

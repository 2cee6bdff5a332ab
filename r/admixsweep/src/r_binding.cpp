// The package's compiled entry points (.Call), registered at load. They take
// and return plain R values; R/ gives them their public form.

#include <R_ext/Rdynload.h>
#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/map_choice.h"
#include "driver/engine/tally_schema.h"
#include "driver/input/map_pair.h"
#include "driver/input/parameter_names.h"
#include "driver/input/thread_count.h"
#include "driver/output/sha256.h"
#include "python/grid_input.h"
#include "python/module_sweep.h"
#include "r_report.h"
#include "r_values.h"
#include "r_watch.h"

#ifndef ADMIXSWEEP_VERSION
#define ADMIXSWEEP_VERSION "unknown"
#endif

using namespace admixsweep;

namespace {

// The record's name for a run from R.
constexpr const char* kRProgram = "admixsweep-r";

ParamTable table_of(SEXP low_, SEXP high_, SEXP count_) {
    Rcpp::NumericVector low(low_), high(high_);
    Rcpp::IntegerVector count(count_);
    if (low.size() != kParameterCount || high.size() != kParameterCount ||
        count.size() != kParameterCount)
        throw std::invalid_argument("a grid has 16 ranges");
    ParamTable table{};
    for (int k = 0; k < kParameterCount; ++k) table[k] = {low[k], high[k], count[k]};
    return table;
}

// The outcome of a reading or check: low, high, count (as written), lines,
// warning_lines, warning_messages, points, bytes, sha256, and error: NULL,
// list(line, message, context), or list(errno, reason) for a file that could
// not be opened or read.
Rcpp::List outcome(const GridInput& in) {
    Rcpp::NumericVector low(kParameterCount), high(kParameterCount);
    Rcpp::IntegerVector count(kParameterCount), lines(kParameterCount);
    for (int k = 0; k < kParameterCount; ++k) {
        low[k] = in.file.written[k].low;
        high[k] = in.file.written[k].high;
        count[k] = in.file.written[k].count;
        lines[k] = in.file.line[k];
    }
    Rcpp::IntegerVector warning_lines;
    Rcpp::CharacterVector warning_messages;
    for (const ReadWarning& w : in.file.warnings) {
        warning_lines.push_back(w.line);
        warning_messages.push_back(w.message);
    }
    SEXP error = R_NilValue;
    Rcpp::List e;
    if (in.ok) {
    } else if (in.os_error != 0) {
        e = Rcpp::List::create(Rcpp::Named("errno") = in.os_error,
                               Rcpp::Named("reason") = std::string(std::strerror(in.os_error)));
        error = e;
    } else {
        e = Rcpp::List::create(Rcpp::Named("line") = in.error.line,
                               Rcpp::Named("message") = in.error.message,
                               Rcpp::Named("context") = in.error.context);
        error = e;
    }
    return Rcpp::List::create(
        Rcpp::Named("low") = low, Rcpp::Named("high") = high, Rcpp::Named("count") = count,
        Rcpp::Named("lines") = lines, Rcpp::Named("warning_lines") = warning_lines,
        Rcpp::Named("warning_messages") = warning_messages,
        Rcpp::Named("points") = static_cast<double>(in.points),
        Rcpp::Named("bytes") = static_cast<double>(in.digest.bytes),
        Rcpp::Named("sha256") = in.digest.sha256, Rcpp::Named("error") = error);
}

std::vector<std::string> strings_of(SEXP x) {
    return Rcpp::as<std::vector<std::string>>(x);
}

// What a sweep's arguments say, or the first refusal of one in `error`.
bool fill_request(SweepRequest& request, const std::string& threads,
                  const std::vector<std::string>& critical, const std::vector<std::string>& alpha,
                  const std::vector<std::string>& maps, bool every_pair, std::string& error) {
    if (!threads.empty() && !parse_threads(threads, request.threads, error)) return false;
    for (const std::string& c : critical)
        if (!request.critical.add_value(c, error)) return false;
    for (const std::string& a : alpha)
        if (!request.critical.add_alpha(a, error)) return false;
    for (const std::string& text : maps) {
        MapPair pair{};
        if (!parse_map_pair(text, pair, error)) return false;
        if (std::find(request.maps.begin(), request.maps.end(), pair) == request.maps.end())
            request.maps.push_back(pair);
    }
    std::string refusal;  // asks for --map; R's message asks for maps =
    if (every_pair && !choose_every_pair(request.written, request.maps, refusal)) {
        error = "every pair of the parameters with more than one value would make more than " +
                std::to_string(kMaxEveryPairCells) +
                " cells of maps; name the maps, e.g. maps = \"t:p2\"";
        return false;
    }
    return true;
}

// The kernel variant `name` names ("auto", "baseline", "avx2"), when it is
// supported here; false with `error` set otherwise.
bool kernel_of(const std::string& name, KernelVariant& kernel, std::string& error) {
    for (KernelVariant v : {KernelVariant::kAuto, KernelVariant::kBaseline, KernelVariant::kAvx2})
        if (name == kernel_name(v)) {
            if (!kernel_supported(v)) break;
            kernel = v;
            return true;
        }
    error = "kernel '" + name + "' is not available here";
    return false;
}

// The counts at every critical value, as columns: critical, alpha (NA for a
// value given as such), the direction counts, proportion.
Rcpp::List threshold_columns(const ModuleSweep& run) {
    const std::vector<CriticalValue>& list = run.critical();
    const R_xlen_t n = static_cast<R_xlen_t>(list.size());
    Rcpp::NumericVector critical(n), alpha(n), proportion(n);
    std::vector<Rcpp::NumericVector> counts;
    for (int kind = 0; kind < kDirectionKinds; ++kind) counts.emplace_back(n);
    for (R_xlen_t j = 0; j < n; ++j) {
        const DirectionCounts& c = run.counts().critical[j];
        critical[j] = list[j].value;
        alpha[j] = std::isnan(list[j].alpha) ? NA_REAL : list[j].alpha;
        for (int kind = 0; kind < kDirectionKinds; ++kind)
            counts[kind][j] = static_cast<double>(direction_count(c, kind));
        proportion[j] = static_cast<double>(c.discordant) / static_cast<double>(run.points());
    }
    Rcpp::List t;
    t.push_back(critical, "critical");
    t.push_back(alpha, "alpha");
    for (int kind = 0; kind < kDirectionKinds; ++kind)
        t.push_back(counts[kind], direction_kind_name(kind));
    t.push_back(proportion, "proportion");
    return t;
}

}  // namespace

extern "C" {

SEXP admixsweep_parameter_symbols() {
    BEGIN_RCPP
    Rcpp::CharacterVector symbols(kParameterCount);
    for (int k = 1; k <= kParameterCount; ++k) symbols[k - 1] = parameter_symbol(k);
    return symbols;
    END_RCPP
}

// The entry (1..16) each name gives (parameter_names.h), 0 for none.
SEXP admixsweep_parameter_by_name(SEXP names_) {
    BEGIN_RCPP
    Rcpp::CharacterVector names(names_);
    Rcpp::IntegerVector entries(names.size());
    for (R_xlen_t i = 0; i < names.size(); ++i)
        entries[i] =
            Rcpp::CharacterVector::is_na(names[i]) ? 0 : parameter_by_name(std::string(names[i]));
    return entries;
    END_RCPP
}

SEXP admixsweep_read_file(SEXP path) {
    BEGIN_RCPP
    return outcome(read_grid_file(Rcpp::as<std::string>(path)));
    END_RCPP
}

SEXP admixsweep_check_values(SEXP low, SEXP high, SEXP count) {
    BEGIN_RCPP
    // The record names a grid given as values by the digest of the file text
    // that reads back as it.
    const ParamTable written = table_of(low, high, count);
    GridInput in = check_grid_values(written);
    const std::string text = grid_file_text(written);
    in.digest = {static_cast<std::int64_t>(text.size()), sha256_hex(text)};
    return outcome(in);
    END_RCPP
}

SEXP admixsweep_json(SEXP text) {
    BEGIN_RCPP
    return admixsweep_r::json_value(Rcpp::as<std::string>(text));
    END_RCPP
}

// Each text read as the program reads its tables' numbers (std::strtod);
// NA for NA.
SEXP admixsweep_reals(SEXP texts_) {
    BEGIN_RCPP
    Rcpp::CharacterVector texts(texts_);
    Rcpp::NumericVector values(texts.size());
    for (R_xlen_t i = 0; i < texts.size(); ++i)
        values[i] = Rcpp::CharacterVector::is_na(texts[i])
                        ? NA_REAL
                        : std::strtod(std::string(texts[i]).c_str(), nullptr);
    return values;
    END_RCPP
}

// Sweeps a checked grid, and writes the HTML report to `report` unless it is
// "". Returns list(error = <message>) when an argument is refused,
// list(error = <message>, errno = <errno>, path = <report>) when the report
// cannot be written, else the results (threshold columns, report line, record
// text and list, threads, kernel, elapsed seconds, breakdown, maps and power
// columns or NULL).
SEXP admixsweep_sweep(SEXP low, SEXP high, SEXP count, SEXP points, SEXP path, SEXP bytes,
                      SEXP sha256, SEXP threads, SEXP critical, SEXP alpha, SEXP breakdown,
                      SEXP power, SEXP maps, SEXP every_pair, SEXP progress, SEXP command_line,
                      SEXP kernel, SEXP report) {
    BEGIN_RCPP
    SweepRequest request;
    request.program = kRProgram;
    request.written = table_of(low, high, count);
    request.points = static_cast<std::int64_t>(Rcpp::as<double>(points));
    request.parameter_path = Rcpp::as<std::string>(path);
    request.digest = {static_cast<std::int64_t>(Rcpp::as<double>(bytes)),
                      Rcpp::as<std::string>(sha256)};
    request.command_line = strings_of(command_line);
    request.version = ADMIXSWEEP_VERSION;
    request.breakdown = Rcpp::as<bool>(breakdown);
    request.power = Rcpp::as<bool>(power);
    std::string error;
    if (!fill_request(request, Rcpp::as<std::string>(threads), strings_of(critical),
                      strings_of(alpha), strings_of(maps), Rcpp::as<bool>(every_pair), error))
        return Rcpp::List::create(Rcpp::Named("error") = error);
    if (!kernel_of(Rcpp::as<std::string>(kernel), request.kernel, error))
        return Rcpp::List::create(Rcpp::Named("error") = error);

    // Opened before the sweep; the temporary is discarded when the sweep
    // ends in an interrupt or an error.
    const std::string report_path = Rcpp::as<std::string>(report);
    OutputFile report_file;
    admixsweep_r::ReportFailure failure;
    const auto report_error = [&] {
        Rcpp::List e = Rcpp::List::create(Rcpp::Named("error") = failure.message);
        if (failure.os_error != 0) {
            e.push_back(failure.os_error, "errno");
            e.push_back(report_path, "path");
        }
        return e;
    };
    if (!report_path.empty() &&
        !admixsweep_r::open_report(report_path, request.parameter_path, report_file, failure))
        return report_error();

    ModuleSweep run(request);
    admixsweep_r::watch(run, progress);
    if (!report_path.empty() && !admixsweep_r::write_report(run, report_file, failure))
        return report_error();
    if (!Rf_isNull(progress)) {
        Rcpp::Function callback(progress);
        callback(static_cast<double>(run.points()), static_cast<double>(run.points()));
    }

    const std::string record = run.record_text();
    const std::vector<MapRow> map_rows = run.maps();
    Rcpp::List result;
    result.push_back(threshold_columns(run), "thresholds");
    result.push_back(run.report_line(), "report_line");
    result.push_back(record, "record_text");
    result.push_back(admixsweep_r::json_value(record), "record");
    result.push_back(run.threads(), "threads");
    result.push_back(run.kernel(), "kernel");
    result.push_back(run.elapsed_seconds(), "elapsed_seconds");
    result.push_back(request.breakdown
                         ? static_cast<SEXP>(admixsweep_r::breakdown_columns(run.breakdown()))
                         : R_NilValue,
                     "breakdown");
    result.push_back(
        map_rows.empty() ? R_NilValue : static_cast<SEXP>(admixsweep_r::map_columns(map_rows)),
        "maps");
    result.push_back(
        request.power ? static_cast<SEXP>(admixsweep_r::power_columns(run.power())) : R_NilValue,
        "power");
    return result;
    END_RCPP
}

}  // extern "C"

namespace {

// An entry point as R's table takes it (through void (*)(), the one function
// pointer type every other converts to without a warning).
template <class Function>
DL_FUNC entry(Function* f) {
    return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(f));
}

const R_CallMethodDef kCallMethods[] = {
    {"admixsweep_parameter_symbols", entry(&admixsweep_parameter_symbols), 0},
    {"admixsweep_parameter_by_name", entry(&admixsweep_parameter_by_name), 1},
    {"admixsweep_read_file", entry(&admixsweep_read_file), 1},
    {"admixsweep_check_values", entry(&admixsweep_check_values), 3},
    {"admixsweep_json", entry(&admixsweep_json), 1},
    {"admixsweep_sweep", entry(&admixsweep_sweep), 18},
    {"admixsweep_reals", entry(&admixsweep_reals), 1},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void R_init_admixsweep(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, kCallMethods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}

// admixsweep._core: the program's reading, checking and sweep for Python.
// The package (admixsweep/__init__.py) gives it its public form: these
// functions take and return plain Python values.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "driver/engine/map_choice.h"
#include "driver/engine/tally_schema.h"
#include "driver/input/map_pair.h"
#include "driver/input/parameter_names.h"
#include "driver/input/thread_count.h"
#include "driver/model/thresholds.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/output_file.h"
#include "driver/output/output_paths.h"
#include "driver/output/sha256.h"
#include "python/grid_input.h"
#include "python/module_sweep.h"

#ifndef ADMIXSWEEP_VERSION
#define ADMIXSWEEP_VERSION "unknown"
#endif

namespace py = pybind11;
using namespace admixsweep;

namespace {

using Triple = std::tuple<double, double, std::int32_t>;

ParamTable table_of(const std::vector<Triple>& ranges) {
    if (ranges.size() != static_cast<std::size_t>(kParameterCount))
        throw py::value_error("a grid has 16 ranges, not " + std::to_string(ranges.size()));
    ParamTable table{};
    for (int k = 0; k < kParameterCount; ++k)
        table[k] = {std::get<0>(ranges[k]), std::get<1>(ranges[k]), std::get<2>(ranges[k])};
    return table;
}

std::vector<Triple> triples_of(const ParamTable& table) {
    std::vector<Triple> ranges;
    for (const ParamRange& r : table) ranges.emplace_back(r.low, r.high, r.count);
    return ranges;
}

// The outcome of a reading or check as a dict: ranges (as written), lines,
// warnings [(line, message)], points, bytes, sha256, and error: None, or
// {"line", "message", "context"}, or {"errno"} for a file that could not be
// opened or read.
py::dict outcome(const GridInput& in) {
    py::dict d;
    d["ranges"] = triples_of(in.file.written);
    d["lines"] = std::vector<int>(in.file.line.begin(), in.file.line.end());
    py::list warnings;
    for (const ReadWarning& w : in.file.warnings)
        warnings.append(py::make_tuple(w.line, w.message));
    d["warnings"] = warnings;
    d["points"] = in.points;
    d["bytes"] = in.digest.bytes;
    d["sha256"] = in.digest.sha256;
    if (in.ok) {
        d["error"] = py::none();
    } else if (in.os_error != 0) {
        py::dict e;
        e["errno"] = in.os_error;
        e["reason"] = std::strerror(in.os_error);
        d["error"] = e;
    } else {
        py::dict e;
        e["line"] = in.error.line;
        e["message"] = in.error.message;
        e["context"] = in.error.context;
        d["error"] = e;
    }
    return d;
}

py::dict read_file(const std::string& path) {
    GridInput in;
    {
        py::gil_scoped_release unlocked;  // a FIFO may keep us waiting
        in = read_grid_file(path);
    }
    return outcome(in);
}

py::dict check_values(const std::vector<Triple>& ranges) {
    return outcome(check_grid_values(table_of(ranges)));
}

std::string file_text(const std::vector<Triple>& ranges) {
    return grid_file_text(table_of(ranges));
}

// SHA-256 of `text`, as the record gives a file's.
std::string text_sha256(const std::string& text) {
    return sha256_hex(text);
}

[[noreturn]] void raise_os_error(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// Writes `text` to `path` whole or not at all (output_file.h); OSError with
// the program's message when that fails.
void write_text(const std::string& path, const std::string& text) {
    OutputFile file;
    std::string error;
    if (!file.open(path, error)) raise_os_error(error);
    errno = 0;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file.stream()) == text.size();
    if (!file.commit(error, ok ? 0 : (errno != 0 ? errno : EIO))) raise_os_error(error);
}

// How often the calling thread looks at Python's signals and how often it
// reports progress while the sweep runs.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

// Runs `sweep` on a thread of its own (run_watched). The calling thread,
// without the GIL, waits for it; every kSignalPoll it takes the GIL to run
// Python's signal handlers (Ctrl-C: KeyboardInterrupt) and, every
// kProgressEvery, to call `progress(done, total)`. An exception there stops
// the sweep, which ends within one batch of units, and is raised once the
// thread has ended.
void watch(ModuleSweep& sweep, const py::object& progress) {
    auto last = std::chrono::steady_clock::now();
    py::gil_scoped_release unlocked;
    run_watched(sweep, kSignalPoll, [&] {
        py::gil_scoped_acquire locked;
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        const auto now = std::chrono::steady_clock::now();
        if (!progress.is_none() && now - last >= kProgressEvery) {
            last = now;
            progress(sweep.points_done(), sweep.points());
        }
    });
}

// Adds the column `name` to `columns`: a list of value_of(r) for every row r.
template <class Row, class ValueOf>
void add_column(py::dict& columns, const std::vector<Row>& rows, const char* name,
                ValueOf value_of) {
    py::list values;
    for (const Row& r : rows) values.append(value_of(r));
    columns[name] = values;
}

// The least and the greatest number of a value column; NaN where the table
// has "nan" (no value is a number).
double value_min(const ValueRange& v) {
    return v.number ? v.min : std::nan("");
}
double value_max(const ValueRange& v) {
    return v.number ? v.max : std::nan("");
}

// The names of a grid point's direction counts, in the tables' order
// (tally_schema.h).
std::vector<std::string> count_names() {
    std::vector<std::string> names;
    for (int kind = 0; kind < kDirectionKinds; ++kind)
        names.emplace_back(direction_kind_name(kind));
    return names;
}

// Sets d[name] to each direction count of `n`.
void add_counts(py::dict& d, const DirectionCounts& n) {
    for (int kind = 0; kind < kDirectionKinds; ++kind)
        d[direction_kind_name(kind)] = direction_count(n, kind);
}

// The count columns both tables end with, but proportion: alpha NaN where
// the table's is empty.
template <class Row>
void add_count_columns(py::dict& columns, const std::vector<Row>& rows) {
    add_column(columns, rows, "critical", [](const Row& r) { return r.critical; });
    add_column(columns, rows, "points", [](const Row& r) { return r.points; });
    for (int kind = 0; kind < kDirectionKinds; ++kind)
        add_column(columns, rows, direction_kind_name(kind),
                   [&](const Row& r) { return direction_count(r.counts, kind); });
    add_column(columns, rows, "alpha", [](const Row& r) { return r.alpha; });
}

// The power columns of a breakdown's or the maps' rows (power_table.h's
// power_columns_header).
template <class Row>
void add_power_columns(py::dict& columns, const std::vector<Row>& rows) {
    add_column(columns, rows, "defined", [](const Row& r) { return r.power.defined; });
    add_column(columns, rows, "power_mixed", [](const Row& r) { return r.power.power_mixed; });
    add_column(columns, rows, "power_averaged",
               [](const Row& r) { return r.power.power_averaged; });
    add_column(columns, rows, "power_difference",
               [](const Row& r) { return r.power.power_difference; });
    add_column(columns, rows, "disagreement", [](const Row& r) { return r.power.disagreement; });
    add_column(columns, rows, "null_defined", [](const Row& r) { return r.power.null_defined; });
    add_column(columns, rows, "false_positive",
               [](const Row& r) { return r.power.false_positive; });
}

// The columns of a level's value: <prefix>value, the table's text of it
// (text(value_of(r))), and <prefix>value_min and <prefix>value_max, its
// numbers.
template <class Row, class ValueOf>
void add_value_columns(py::dict& columns, const std::vector<Row>& rows, const std::string& prefix,
                       ValueOf value_of, std::string (*text)(const ValueRange&)) {
    add_column(columns, rows, (prefix + "value").c_str(),
               [&](const Row& r) { return text(value_of(r)); });
    add_column(columns, rows, (prefix + "value_min").c_str(),
               [&](const Row& r) { return value_min(value_of(r)); });
    add_column(columns, rows, (prefix + "value_max").c_str(),
               [&](const Row& r) { return value_max(value_of(r)); });
}

// The breakdown's rows (breakdown.h) as columns, a list per column of the
// --breakdown table but proportion, and value_min and value_max.
py::dict breakdown_columns(const std::vector<BreakdownRow>& rows) {
    using Row = BreakdownRow;
    py::dict c;
    add_column(c, rows, "parameter", [](const Row& r) { return r.parameter; });
    add_column(c, rows, "symbol", [](const Row& r) { return parameter_symbol(r.parameter); });
    add_column(c, rows, "index", [](const Row& r) { return r.index; });
    add_value_columns(
        c, rows, "", [](const Row& r) { return r.value; }, value_text);
    add_count_columns(c, rows);
    if (!rows.empty() && rows.front().has_power) add_power_columns(c, rows);
    return c;
}

// The power table's rows (power_table.h) as columns, those of the --power
// table.
py::dict power_table_columns(const std::vector<PowerRow>& rows) {
    using Row = PowerRow;
    py::dict c;
    add_column(c, rows, "critical", [](const Row& r) { return r.critical; });
    add_column(c, rows, "points", [](const Row& r) { return r.points; });
    add_column(c, rows, "defined", [](const Row& r) { return r.means.defined; });
    add_column(c, rows, "power_mixed", [](const Row& r) { return r.means.power_mixed; });
    add_column(c, rows, "power_averaged", [](const Row& r) { return r.means.power_averaged; });
    add_column(c, rows, "power_difference", [](const Row& r) { return r.means.power_difference; });
    add_column(c, rows, "disagreement", [](const Row& r) { return r.means.disagreement; });
    add_column(c, rows, "max_difference",
               [](const Row& r) { return r.extreme.any ? r.extreme.max.difference : NAN; });
    add_column(c, rows, "min_difference",
               [](const Row& r) { return r.extreme.any ? r.extreme.min.difference : NAN; });
    add_column(c, rows, "null_defined", [](const Row& r) { return r.means.null_defined; });
    add_column(c, rows, "false_positive", [](const Row& r) { return r.means.false_positive; });
    add_column(c, rows, "nominal", [](const Row& r) { return r.nominal; });
    return c;
}

// The maps' rows (maps_tsv.h) as columns, built as the breakdown's: those
// of the --maps table but proportion, and the numbers of each value column
// (x_value_min, x_value_max, y_value_min, y_value_max).
py::dict map_columns(const std::vector<MapRow>& rows) {
    using Row = MapRow;
    py::dict c;
    add_column(c, rows, "x_symbol", [](const Row& r) { return parameter_symbol(r.pair.x); });
    add_column(c, rows, "x_index", [](const Row& r) { return r.x_index; });
    add_value_columns(
        c, rows, "x_", [](const Row& r) { return r.x_value; }, map_value_text);
    add_column(c, rows, "y_symbol", [](const Row& r) { return parameter_symbol(r.pair.y); });
    add_column(c, rows, "y_index", [](const Row& r) { return r.y_index; });
    add_value_columns(
        c, rows, "y_", [](const Row& r) { return r.y_value; }, map_value_text);
    add_count_columns(c, rows);
    if (!rows.empty() && rows.front().has_power) add_power_columns(c, rows);
    return c;
}

// The sixteen symbols, in file order (parameter_names.h).
std::vector<std::string> parameter_symbols() {
    std::vector<std::string> symbols;
    for (int k = 1; k <= kParameterCount; ++k) symbols.emplace_back(parameter_symbol(k));
    return symbols;
}

// The entry (1..16) that `name` names (parameter_by_name), or 0 for anything
// that is not a str or has no UTF-8 form (a lone surrogate).
int parameter_by_object(const py::handle& name) {
    if (!py::isinstance<py::str>(name)) return 0;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
    if (text == nullptr) {
        PyErr_Clear();
        return 0;
    }
    return parameter_by_name(std::string(text, static_cast<std::size_t>(size)));
}

py::dict sweep(const std::vector<Triple>& ranges, std::int64_t points, const std::string& path,
               std::int64_t bytes, const std::string& sha256, const std::string& threads,
               const std::vector<std::string>& critical, const std::vector<std::string>& alpha,
               bool breakdown, bool power, const std::vector<std::string>& maps, bool every_pair,
               const py::object& progress, const std::vector<std::string>& command_line,
               const std::string& report) {
    SweepRequest request;
    request.written = table_of(ranges);
    request.points = points;
    request.parameter_path = path;
    request.digest = {bytes, sha256};
    request.command_line = command_line;
    request.version = ADMIXSWEEP_VERSION;
    request.breakdown = breakdown;
    request.power = power;
    std::string error;
    if (!threads.empty() && !parse_threads(threads, request.threads, error))
        throw py::value_error(error);
    for (const std::string& c : critical)
        if (!request.critical.add_value(c, error)) throw py::value_error(error);
    for (const std::string& a : alpha)
        if (!request.critical.add_alpha(a, error)) throw py::value_error(error);
    for (const std::string& text : maps) {
        MapPair pair{};
        if (!parse_map_pair(text, pair, error)) throw py::value_error(error);
        if (std::find(request.maps.begin(), request.maps.end(), pair) == request.maps.end())
            request.maps.push_back(pair);
    }
    std::string refusal;  // asks for --map; Python's message asks for maps=
    if (every_pair && !choose_every_pair(table_of(ranges), request.maps, refusal))
        throw py::value_error(
            "every pair of the parameters with more than one value would make more than " +
            std::to_string(kMaxEveryPairCells) +
            " cells of maps; name the maps, e.g. maps=[\"t:p2\"]");

    // The report is refused on the parameter file and opened before the
    // sweep, as the program's, so that a place that cannot take it fails at
    // once; it is put in place after the sweep, whole.
    OutputFile report_file;
    if (!report.empty()) {
        const OutputClash clash = output_clash(path, {{"report file", report}});
        if (!clash.message.empty()) throw py::value_error(clash.message);
        if (!report_file.open(report, error)) raise_os_error(error);
    }
    ModuleSweep run(request);
    watch(run, progress);
    if (!report.empty()) {
        const std::string html = run.report_html();
        errno = 0;
        const bool ok =
            std::fwrite(html.data(), 1, html.size(), report_file.stream()) == html.size();
        if (!report_file.commit(error, ok ? 0 : (errno != 0 ? errno : EIO))) raise_os_error(error);
    }
    if (!progress.is_none()) progress(run.points(), run.points());

    py::dict d;
    py::list thresholds;
    for (std::size_t j = 0; j < run.critical().size(); ++j) {
        const CriticalValue& c = run.critical()[j];
        const DirectionCounts& n = run.counts().critical[j];
        py::dict t;
        t["critical"] = c.value;
        t["alpha"] = std::isnan(c.alpha) ? py::object(py::none()) : py::object(py::float_(c.alpha));
        add_counts(t, n);
        thresholds.append(t);
    }
    d["thresholds"] = thresholds;
    d["report_line"] = run.report_line();
    d["record"] = run.record_text();
    d["threads"] = run.threads();
    d["kernel"] = run.kernel();
    d["elapsed_seconds"] = run.elapsed_seconds();
    d["breakdown"] = breakdown ? breakdown_columns(run.breakdown()) : py::object(py::none());
    const std::vector<MapRow> maps_rows = run.maps();
    d["maps"] = maps_rows.empty() ? py::object(py::none()) : py::object(map_columns(maps_rows));
    d["power"] = power ? py::object(power_table_columns(run.power())) : py::object(py::none());
    return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() =
        "The compiled core of admixsweep: the program's reading, checks and sweep. Use the "
        "package's functions (admixsweep.Grid, admixsweep.sweep) rather than these.";
    m.attr("version") = ADMIXSWEEP_VERSION;
    m.attr("max_critical_values") = kMaxCriticalValues;
    m.def("parameter_symbols", &parameter_symbols,
          "The sixteen parameters' symbols in file order, as every table and message prints them.");
    m.def("parameter_by_name", &parameter_by_object, py::arg("name"),
          "The parameter (1 to 16) a name gives: its symbol, the symbol without parentheses "
          "(h1, f01) or θ for theta; 0 for any other name or object.");
    m.def("count_names", &count_names,
          "The names of the counts at a critical value, in the tables' order.");
    m.def("read_file", &read_file, py::arg("path"),
          "Reads and checks a parameter file as the program does; returns a dict.");
    m.def("check_values", &check_values, py::arg("ranges"),
          "Checks sixteen (low, high, count) ranges as the program checks a file's; returns a "
          "dict.");
    m.def("file_text", &file_text, py::arg("ranges"),
          "The text of a parameter file that reads back as exactly these ranges.");
    m.def("text_sha256", &text_sha256, py::arg("text"), "SHA-256 of the text, in hexadecimal.");
    m.def("write_text", &write_text, py::arg("path"), py::arg("text"),
          "Writes text to path through a temporary file renamed into place.");
    m.def("sweep", &sweep, py::arg("ranges"), py::arg("points"), py::arg("path"), py::arg("bytes"),
          py::arg("sha256"), py::arg("threads"), py::arg("critical"), py::arg("alpha"),
          py::arg("breakdown"), py::arg("power"), py::arg("maps"), py::arg("every_pair"),
          py::arg("progress"), py::arg("command_line"), py::arg("report"),
          "Sweeps a checked grid with the GIL released (and writes the HTML report to `report` "
          "unless it is empty); returns a dict.");
}

/*
 * Turns the facts of a run into one JSON object and writes it out. make_record assembles the
 * object member by member, sending reals that may not be finite through json_real and the power
 * table through power_record. write_record makes the strings of a copy valid UTF-8, then dumps and
 * flushes it. RecordFile brackets this with an open before the run's work and a commit after it,
 * reporting a failure of either on standard error and returning 1. The small functions at the top
 * supply the times and names a record holds.
 */
#include "driver/output/run_record.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "driver/engine/tally_schema.h"
#include "driver/model/stats.h"
#include "driver/model/sweep_order.h"
#include "driver/output/utf8_text.h"

namespace admixsweep {

Record json_real(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return v;
}

std::string utc_timestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Whole seconds rounded down, so that times before 1970 keep 0..999 ms.
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    // Lies in 0..999 on both sides of 1970: ms = -1 gives seconds = -1 and milli = 999, written as
    // 1969-12-31T23:59:59.999Z.
    const long milli = static_cast<long>(ms - static_cast<long long>(seconds) * 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    // strftime has no conversion for fractions of a second, so the milliseconds and the Z are
    // printed from offset n, over its terminating null.
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", milli);
    return text;
}

std::string working_directory() {
    std::vector<char> buffer(256);
    // ERANGE means the path did not fit, so the buffer doubles (256, 512, 1024, ...) until it
    // does; another error, such as a working directory that was removed, gives the empty string.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string host_name() {
    // Zeroed, and gethostname is told of one byte less, because a name cut to fit need not be
    // terminated: the last byte stays null.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

RunClock RunClock::now() {
    return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

double elapsed_seconds(const RunClock& start, const RunClock& end) {
    return std::chrono::duration<double>(end.steady - start.steady).count();
}

// An ordered_json keeps its members in the order of insertion, so the order of the assignments
// below is the order in the file, and moving one changes the record's layout.
Record make_record(const RunFacts& facts) {
    Record r;
    r["program"] = facts.program;
    r["version"] = facts.version;
    r["command_line"] = facts.command_line;
    r["working_directory"] = facts.working_directory;
    r["host"] = facts.host;
    r["parameter_file"] = {{"path", facts.parameter_path},
                           {"bytes", facts.digest.bytes},
                           {"sha256", facts.digest.sha256}};
    // Made an array at once: a default Record is null, and would be written as null if nothing
    // were added.
    Record ranges = Record::array();
    for (int k = 1; k <= kParameterCount; ++k) {
        // Parameters are numbered from 1 and the table is indexed from 0.
        const ParamRange& e = facts.written[k - 1];
        ranges.push_back({{"parameter", k},
                          {"symbol", parameter_symbol(k)},
                          {"low", json_real(e.low)},
                          {"high", json_real(e.high)},
                          {"count", e.count}});
    }
    r["ranges"] = ranges;
    r["points"] = facts.points;
    r["dry_run"] = facts.dry_run;
    if (!facts.dry_run) {
        Record thresholds = Record::array();
        const double points = static_cast<double>(facts.points);
        // Checked before the loop, which indexes counts.critical by positions in facts.critical.
        // Splits beyond the last critical value are ignored.
        if (facts.counts.critical.size() < facts.critical.size())
            throw std::invalid_argument("make_record: no split at some critical value");
        for (std::size_t i = 0; i < facts.critical.size(); ++i) {
            const CriticalValue& c = facts.critical[i];
            const DirectionCounts& d = facts.counts.critical[i];
            // The discordant count, its proportion, then how it splits.
            Record t = {{"critical", json_real(c.value)},
                        {direction_kind_name(kDirectionDiscordant), d.discordant},
                        {"proportion", json_real(static_cast<double>(d.discordant) / points)}};
            // The other kinds follow in numeric order, with their keys from the same function as
            // the discordant count's above.
            for (int kind = kDirectionSpurious; kind < kDirectionKinds; ++kind)
                t[direction_kind_name(kind)] = direction_count(d, kind);
            // A NaN alpha marks a critical value that was not given by its level; the member is
            // then left out rather than written as "nan".
            if (!std::isnan(c.alpha)) t["alpha"] = json_real(c.alpha);
            thresholds.push_back(t);
        }
        r["thresholds"] = thresholds;
        if (!facts.power.empty()) r["power"] = power_record(facts.power);
    }
    r["threads"] = facts.threads;
    r["processes"] = facts.processes;
    r["kernel"] = facts.kernel;
    r["started"] = utc_timestamp(facts.started.wall);
    r["finished"] = utc_timestamp(facts.finished.wall);
    const double elapsed = elapsed_seconds(facts.started, facts.finished);
    r["elapsed_seconds"] = elapsed;
    const double total = facts.earlier_seconds + elapsed;
    // NaN earlier seconds make the sum NaN, which becomes null here, unlike the reals that go
    // through json_real. Both arms are spelled as Record because the conditional operator needs
    // one common type.
    r["elapsed_seconds_total"] = std::isfinite(total) ? Record(total) : Record(nullptr);
    r["resumed"] = facts.resumed;
    r["segments"] = facts.segments;
    if (facts.dry_run && std::isfinite(facts.estimated_seconds))
        r["estimated_seconds"] = facts.estimated_seconds;
    return r;
}

namespace {

// Every string of `value`, at any depth, made valid UTF-8.
void make_strings_utf8(Record& value) {
    // Iterating over an object visits its values, so member names stay as they are.
    if (value.is_string())
        value = with_valid_utf8(value.get<std::string>());
    else if (value.is_structured())
        for (Record& element : value) make_strings_utf8(element);
}

}  // namespace

bool write_record(std::FILE* out, const Record& record) {
    // Strings are the user's bytes (paths, the command line): any that are not
    // UTF-8 are written with U+FFFD in their place rather than failing, as in
    // the pictures.
    Record valid = record;
    make_strings_utf8(valid);
    const std::string text = valid.dump(2, ' ', false, Record::error_handler_t::replace) + "\n";
    // A full count from fwrite may mean no more than that the bytes reached the buffer, so the
    // flush has to succeed too; ferror also catches an error left by an earlier write.
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0 &&
           !std::ferror(out);
}

int RecordFile::open(const char* program, const std::string& name) {
    std::string error;
    // No name means no record was asked for: that is a success, and file_ is not opened.
    if (name.empty() || file_.open(name, error)) return 0;
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
}

int RecordFile::write(const char* program, const Record& record) {
    // Cleared so that a value left by some earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    const bool ok = write_record(file_.stream(), record);
    // A stream can fail without saying why: an I/O error then.
    const int write_error = ok ? 0 : (errno != 0 ? errno : EIO);
    std::string error;
    // Called after a failed write as well, with the nonzero error number to tell it so; its result
    // decides the status.
    if (file_.commit(error, write_error)) return 0;
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
}

Record power_record(const std::vector<PowerRow>& rows) {
    // The values of an extreme count for something only once `any` is set, so without it the point
    // is null.
    auto point = [](bool any, const PowerPoint& p) {
        if (!any) return Record(nullptr);
        Record values = Record::object();
        for (int k : kLevelEntry) values[parameter_symbol(k)] = json_real(p.values[k - 1]);
        return values;
    };
    Record power = Record::array();
    for (const PowerRow& row : rows) {
        const PowerMeans& m = row.means;
        const PowerExtreme& e = row.extreme;
        // In a row with no defined point the two differences are written as "nan", while max_point
        // and min_point are null.
        power.push_back({{"critical", json_real(row.critical)},
                         {"points", row.points},
                         {"defined", m.defined},
                         {"power_mixed", json_real(m.power_mixed)},
                         {"power_averaged", json_real(m.power_averaged)},
                         {"power_difference", json_real(m.power_difference)},
                         {"disagreement", json_real(m.disagreement)},
                         {"max_difference", json_real(e.any ? e.max.difference : NAN)},
                         {"min_difference", json_real(e.any ? e.min.difference : NAN)},
                         {"null_defined", m.null_defined},
                         {"false_positive", json_real(m.false_positive)},
                         {"nominal", json_real(row.nominal)},
                         {"max_point", point(e.any, e.max)},
                         {"min_point", point(e.any, e.min)}});
    }
    return power;
}

}  // namespace admixsweep

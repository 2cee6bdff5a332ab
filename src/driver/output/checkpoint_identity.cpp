/*
 * Writes the members that say which run a checkpoint belongs to, and compares them with the run
 * that wants to resume. read_identity drives the checks, and the first one that fails throws
 * Refused; a mismatch message gives both values or the option that differs. The text helpers serve
 * those messages, and the JSON builders must use the member names that the readers look up. No
 * state is kept here: the caller gets back only the number of critical values.
 */
#include "driver/output/checkpoint_identity.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "driver/output/checkpoint_json.h"

namespace admixsweep {
namespace checkpoint_json {

namespace {

std::string plan_text(std::int64_t units, const PlanShape& s) {
    // The longest text fits: three numbers of up to 20 characters, two of up to 11 and 62
    // characters of wording make 144.
    char text[200];
    std::snprintf(text, sizeof text,
                  "%lld work units (unit_points %lld, tile_points %d, n_chunk %d, max_table %lld)",
                  static_cast<long long>(units), static_cast<long long>(s.unit_points),
                  s.tile_points, s.n_chunk, static_cast<long long>(s.max_table));
    return text;
}

// "3.8414, 6.6345 and 29.716785 (alpha 5e-08)", in shortest round-trip form.
std::string critical_values_text(const std::vector<CriticalValue>& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // With three values, i = 1 gives 2 < 3 and so a comma; i = 2 gives 3 < 3, which is false,
        // and so "and".
        if (i > 0) text += i + 1 < list.size() ? ", " : " and ";
        text += shortest(list[i].value);
        if (!std::isnan(list[i].alpha)) text += " (alpha " + shortest(list[i].alpha) + ")";
    }
    return text;
}

// Order counts as well as content. A NaN alpha, meaning none, matches another NaN whatever its
// bits, so its presence is compared first and bits are compared only for alphas that are numbers.
bool same_critical_values(const std::vector<CriticalValue>& a,
                          const std::vector<CriticalValue>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i].value, b[i].value) ||
            std::isnan(a[i].alpha) != std::isnan(b[i].alpha) ||
            (!std::isnan(a[i].alpha) && !same_bits(a[i].alpha, b[i].alpha)))
            return false;
    return true;
}

// Reads member "critical_values" and refuses it unless it is the run's list.
// Returns the number of values. JSON numbers as nlohmann writes them read
// back as the same doubles.
std::size_t read_critical_values(const json& j, const std::vector<CriticalValue>& expected) {
    const json& list = member(j, "critical_values");
    const char* const malformed =
        "inconsistent: 'critical_values' is not a list of critical values";
    // The lower bound is what lets read_counts index entries 0 and 1 without a test of its own.
    if (!list.is_array() || list.size() < 2 || list.size() > kMaxCriticalValues)
        throw Refused(malformed);
    std::vector<CriticalValue> got;
    for (const json& entry : list) {
        if (!entry.is_object() || !entry.contains("value") || !entry["value"].is_number())
            throw Refused(malformed);
        // A missing alpha reads as NaN, the reverse of critical_values_json, which leaves the
        // member out.
        CriticalValue c{entry["value"].get<double>(), std::nan("")};
        if (entry.contains("alpha")) {
            if (!entry["alpha"].is_number()) throw Refused(malformed);
            c.alpha = entry["alpha"].get<double>();
        }
        got.push_back(c);
    }
    if (!same_critical_values(got, expected))
        throw Refused("written with the critical values " + critical_values_text(got) +
                      "; this run uses " + critical_values_text(expected));
    return got.size();
}

// The members "breakdown_tallied" and "split_counted".
void read_tallies(const json& j, const RunIdentity& expected) {
    const json& tallied = member(j, "breakdown_tallied");
    if (!tallied.is_boolean()) throw Refused("inconsistent: 'breakdown_tallied' is not a boolean");
    // Refused in both directions; a run that tallies would otherwise lack the breakdown of the
    // units already done.
    if (tallied.get<bool>() != expected.tally)
        throw Refused(expected.tally
                          ? "written by a run without --breakdown or --plot; this run tallies the "
                            "breakdown"
                          : "written by a run with --breakdown or --plot; this run tallies no "
                            "breakdown");
    const json& split = member(j, "split_counted");
    if (!split.is_boolean()) throw Refused("inconsistent: 'split_counted' is not a boolean");
    if (split.get<bool>() != expected.split)
        // The breakdown is the same (checked above), so --record makes the
        // difference: it counts the split of the discordant points.
        throw Refused(expected.split
                          ? "written by a run without --record, which this run has (a record "
                            "needs the split of the discordant points at every critical value, "
                            "which that run did not count); run without --record to go on "
                            "from it"
                          : "written by a run with --record, which this run lacks (that run "
                            "counted the split of the discordant points for its record); run "
                            "with --record to go on from it");
}

void read_plan(const json& j, const RunIdentity& expected) {
    const json& plan = member(j, "plan");
    PlanShape shape;
    shape.unit_points = integer(plan, "unit_points", 1);
    shape.tile_points = static_cast<std::int32_t>(integer(plan, "tile_points", 1));
    shape.n_chunk = static_cast<std::int32_t>(integer(plan, "n_chunk", 1));
    shape.max_table = integer(plan, "max_table");
    const std::int64_t units = integer(plan, "units");
    const PlanShape& want = expected.shape;
    // Unit numbers in 'done' mean the same grid points only under the same cut, so one differing
    // field is enough to refuse, even when the number of units agrees.
    if (units != expected.units || shape.unit_points != want.unit_points ||
        shape.tile_points != want.tile_points || shape.n_chunk != want.n_chunk ||
        shape.max_table != want.max_table)
        throw Refused("written for a plan of " + plan_text(units, shape) + "; this run's is " +
                      plan_text(expected.units, want));
}

}  // namespace

json critical_values_json(const std::vector<CriticalValue>& list) {
    json out = json::array();
    for (const CriticalValue& c : list) {
        json entry = {{"value", c.value}};
        // Left out when NaN, which JSON cannot hold: nlohmann would write null, and
        // read_critical_values refuses an alpha that is not a number.
        if (!std::isnan(c.alpha)) entry["alpha"] = c.alpha;
        out.push_back(entry);
    }
    return out;
}

json plan_json(const RunIdentity& identity) {
    const PlanShape& shape = identity.shape;
    // The names must stay those read_plan looks up.
    return {{"units", identity.units},
            {"unit_points", shape.unit_points},
            {"tile_points", shape.tile_points},
            {"n_chunk", shape.n_chunk},
            {"max_table", shape.max_table}};
}

std::size_t read_identity(const json& j, const RunIdentity& expected) {
    // contains has to come before the [] lookup, because on a const object [] requires the key to
    // be present.
    if (!j.is_object() || !j.contains("format") || j["format"] != kFormatName)
        throw Refused("not a checkpoint of this program");
    // Settled ahead of the members below, whose form may depend on the format version.
    const std::int64_t format = integer(j, "format_version");
    if (format != kCheckpointFormatVersion)
        throw Refused("checkpoint format version " + std::to_string(format) +
                      "; this program reads version " + std::to_string(kCheckpointFormatVersion));
    const std::string version = text_member(j, "version");
    // Exact equality: a newer program refuses an older checkpoint, and the reverse.
    if (version != expected.version)
        throw Refused("written by version " + version + " of the program; this is version " +
                      expected.version);
    const std::string sha = text_member(member(j, "parameter_file"), "sha256");
    if (sha != expected.parameter_sha256)
        throw Refused("written for a parameter file with SHA-256 " + sha +
                      "; this parameter file's is " + expected.parameter_sha256);
    // The count is passed back so that read_counts can demand one split per value.
    const std::size_t criticals = read_critical_values(j, expected.critical);
    read_tallies(j, expected);
    read_plan(j, expected);
    return criticals;
}

}  // namespace checkpoint_json
}  // namespace admixsweep

#include "driver/output/checkpoint_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "driver/output/sha256.h"

namespace admixsweep {

namespace {

using nlohmann::json;

const char* const kFormatName = "admixsweep checkpoint";
const char* const kChecksumTag = "sha256 ";

// A checkpoint that cannot be trusted, with the reason.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string plan_text(std::int64_t units, const PlanShape& s) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "%lld work units (unit_points %lld, tile_points %d, n_chunk %d, max_table %lld)",
                  static_cast<long long>(units), static_cast<long long>(s.unit_points),
                  s.tile_points, s.n_chunk, static_cast<long long>(s.max_table));
    return text;
}

// The shortest %g form that reads back as `v`.
std::string shortest(double v) {
    char text[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

const json& member(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) throw Refused(std::string("inconsistent: no member '") + name + "'");
    return *it;
}

std::int64_t integer(const json& object, const char* name, std::int64_t min = 0) {
    const json& v = member(object, name);
    // A JSON integer within int64 and at least `min`.
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw Refused(std::string("inconsistent: '") + name + "' is out of range");
    } else if (!v.is_number_integer()) {
        throw Refused(std::string("inconsistent: '") + name + "' is not an integer");
    }
    const std::int64_t n = v.get<std::int64_t>();
    if (n < min) throw Refused(std::string("inconsistent: '") + name + "' is out of range");
    return n;
}

std::string text_member(const json& object, const char* name) {
    const json& v = member(object, name);
    if (!v.is_string()) throw Refused(std::string("inconsistent: '") + name + "' is not a string");
    return v.get<std::string>();
}

// The critical values. Each is an object {"value": c} or, when c came from
// --alpha, {"value": c, "alpha": a}; JSON numbers as nlohmann writes them,
// which read back as the same doubles.

json critical_values_json(const std::vector<CriticalValue>& list) {
    json out = json::array();
    for (const CriticalValue& c : list) {
        json entry = {{"value", c.value}};
        if (!std::isnan(c.alpha)) entry["alpha"] = c.alpha;
        out.push_back(entry);
    }
    return out;
}

// "3.8414, 6.6345 and 29.716785 (alpha 5e-08)", in shortest round-trip form.
std::string critical_values_text(const std::vector<CriticalValue>& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text += i + 1 < list.size() ? ", " : " and ";
        text += shortest(list[i].value);
        if (!std::isnan(list[i].alpha)) text += " (alpha " + shortest(list[i].alpha) + ")";
    }
    return text;
}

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
// Returns the number of values.
std::size_t read_critical_values(const json& j, const std::vector<CriticalValue>& expected) {
    const json& list = member(j, "critical_values");
    const char* const malformed =
        "inconsistent: 'critical_values' is not a list of critical values";
    if (!list.is_array() || list.size() < 2 || list.size() > kMaxCriticalValues)
        throw Refused(malformed);
    std::vector<CriticalValue> got;
    for (const json& entry : list) {
        if (!entry.is_object() || !entry.contains("value") || !entry["value"].is_number())
            throw Refused(malformed);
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

// The counts of one parameter's indices from `v` (an array of `n`
// non-negative integers).
std::vector<std::int64_t> count_list(const json& v, std::int32_t n, int k) {
    if (!v.is_array() || v.size() != static_cast<std::size_t>(n))
        throw Refused("inconsistent: the breakdown of entry " + std::to_string(k) +
                      " does not have " + std::to_string(n) + " counts");
    std::vector<std::int64_t> out;
    for (const json& c : v) {
        if (!c.is_number_integer() || (!c.is_number_unsigned() && c.get<std::int64_t>() < 0) ||
            (c.is_number_unsigned() &&
             c.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
            throw Refused("inconsistent: a count of entry " + std::to_string(k) +
                          " is out of range");
        out.push_back(c.get<std::int64_t>());
    }
    return out;
}

// The member "maps" of a tally with two-parameter maps: per map its two
// symbols and, per critical value, its cells' discordant, spurious and
// undefined counts (x index major, as map_tally.h lays them out).
json maps_member(const LevelTally& tally) {
    const MapLayout& layout = tally.maps();
    json maps = json::array();
    for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
        json levels = json::array();
        for (int c = 0; c < layout.criticals(); ++c) {
            const auto list = [&](int kind) {
                const std::int64_t* p = tally.map_data() + layout.at(m, c, kind);
                return std::vector<std::int64_t>(p, p + layout.cells(m));
            };
            levels.push_back(
                {{"discordant", list(0)}, {"spurious", list(1)}, {"undefined", list(2)}});
        }
        maps.push_back({{"x", parameter_symbol(layout.pairs()[m].x)},
                        {"y", parameter_symbol(layout.pairs()[m].y)},
                        {"critical", levels}});
    }
    return maps;
}

// Reads the member "maps" (absent: no maps) into `tally`, whose maps must be
// the same pairs in the same order; every map counts each point once.
void read_maps(const json& j, LevelTally& tally, const Counts& counts) {
    const MapLayout& layout = tally.maps();
    const bool present = j.contains("maps");
    if (!present && layout.pairs().empty()) return;
    const auto pairs_text = [](const std::vector<std::string>& pairs) {
        std::string text;
        for (const std::string& p : pairs) text += (text.empty() ? "" : " ") + p;
        return text.empty() ? std::string("none") : text;
    };
    std::vector<std::string> want, got;
    for (const MapPair& p : layout.pairs())
        want.push_back(std::string(parameter_symbol(p.x)) + ":" + parameter_symbol(p.y));
    const json empty = json::array();
    const json& maps = present ? j["maps"] : empty;
    if (!maps.is_array()) throw Refused("inconsistent: 'maps' is not a list");
    for (const json& map : maps) {
        if (!map.is_object()) throw Refused("inconsistent: a 'maps' entry is not an object");
        got.push_back(text_member(map, "x") + ":" + text_member(map, "y"));
    }
    if (got != want)
        throw Refused("written by a run with the maps " + pairs_text(got) + "; this run's are " +
                      pairs_text(want));
    for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
        const json& levels = member(maps[m], "critical");
        if (!levels.is_array() || levels.size() != static_cast<std::size_t>(layout.criticals()))
            throw Refused("inconsistent: a 'maps' entry does not have a list per critical value");
        const std::int32_t n = static_cast<std::int32_t>(layout.cells(m));
        for (int c = 0; c < layout.criticals(); ++c) {
            const json& at = levels[c];
            if (!at.is_object()) throw Refused("inconsistent: a 'maps' list is not an object");
            std::int64_t sum = 0;
            for (int kind = 0; kind < 3; ++kind) {
                static const char* const kNames[3] = {"discordant", "spurious", "undefined"};
                const std::vector<std::int64_t> list =
                    count_list(member(at, kNames[kind]), n, layout.pairs()[m].x);
                std::int64_t* to = tally.map_data() + layout.at(m, c, kind);
                for (std::int32_t i = 0; i < n; ++i) {
                    to[i] += list[i];
                    if (kind == 0) sum += list[i];
                }
            }
            if (c < 2 && sum != (c == 0 ? counts.at5 : counts.at1))
                throw Refused("inconsistent: the map " + want[m] + " does not sum to the counts");
        }
    }
}

void read_body(const json& j, const RunIdentity& expected, CheckpointState& state,
               LevelTally* tally) {
    if (!j.is_object() || !j.contains("format") || j["format"] != kFormatName)
        throw Refused("not a checkpoint of this program");
    const std::int64_t format = integer(j, "format_version");
    if (format != kCheckpointFormatVersion)
        throw Refused("checkpoint format version " + std::to_string(format) +
                      "; this program reads version " + std::to_string(kCheckpointFormatVersion));
    const std::string version = text_member(j, "version");
    if (version != expected.version)
        throw Refused("written by version " + version + " of the program; this is version " +
                      expected.version);
    const std::string sha = text_member(member(j, "parameter_file"), "sha256");
    if (sha != expected.parameter_sha256)
        throw Refused("written for a parameter file with SHA-256 " + sha +
                      "; this parameter file's is " + expected.parameter_sha256);
    const std::size_t criticals = read_critical_values(j, expected.critical);
    const json& tallied = member(j, "breakdown_tallied");
    if (!tallied.is_boolean()) throw Refused("inconsistent: 'breakdown_tallied' is not a boolean");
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
    const json& plan = member(j, "plan");
    PlanShape shape;
    shape.unit_points = integer(plan, "unit_points", 1);
    shape.tile_points = static_cast<std::int32_t>(integer(plan, "tile_points", 1));
    shape.n_chunk = static_cast<std::int32_t>(integer(plan, "n_chunk", 1));
    shape.max_table = integer(plan, "max_table");
    const std::int64_t units = integer(plan, "units");
    const PlanShape& want = expected.shape;
    if (units != expected.units || shape.unit_points != want.unit_points ||
        shape.tile_points != want.tile_points || shape.n_chunk != want.n_chunk ||
        shape.max_table != want.max_table)
        throw Refused("written for a plan of " + plan_text(units, shape) + "; this run's is " +
                      plan_text(expected.units, want));

    state.segments = integer(j, "segments", 1);
    // Absent from the checkpoints of earlier builds: the total is then unknown.
    const auto total = j.find("elapsed_seconds_total");
    state.earlier_seconds = std::numeric_limits<double>::quiet_NaN();
    if (total != j.end() && !total->is_null()) {
        if (!total->is_number() || !(total->get<double>() >= 0))
            throw Refused("inconsistent: 'elapsed_seconds_total' is not a number of seconds");
        state.earlier_seconds = total->get<double>();
    }
    state.segment_seconds = 0;
    const json& done = member(j, "done");
    if (!done.is_array()) throw Refused("inconsistent: 'done' is not a list of unit ranges");
    std::int64_t end = 0;
    for (const json& range : done) {
        if (!range.is_array() || range.size() != 2 || !range[0].is_number_integer() ||
            !range[1].is_number_integer())
            throw Refused("inconsistent: 'done' holds something other than unit ranges");
        const std::int64_t first = range[0].get<std::int64_t>(),
                           last = range[1].get<std::int64_t>();
        if (first < end || last <= first || last > units)
            throw Refused(
                "inconsistent: the unit ranges in 'done' are not increasing within the plan");
        state.progress.done.add(first, last);
        end = last;
    }
    const json& counts = member(j, "counts");
    state.progress.counts.at5 = integer(counts, "at5");
    state.progress.counts.at1 = integer(counts, "at1");
    state.progress.counts.critical.clear();
    if (expected.split) {
        const json& at = member(counts, "critical");
        if (!at.is_array() || at.size() != criticals)
            throw Refused("inconsistent: 'critical' does not have an entry per critical value");
        for (const json& c : at) {
            DirectionCounts d;
            d.discordant = integer(c, "discordant");
            d.spurious = integer(c, "spurious");
            d.masked = integer(c, "masked");
            d.undefined = integer(c, "undefined");
            if (d.spurious + d.masked + d.undefined != d.discordant)
                throw Refused("inconsistent: a split does not sum to its discordant count");
            state.progress.counts.critical.push_back(d);
        }
        if (state.progress.counts.critical[0].discordant != state.progress.counts.at5 ||
            state.progress.counts.critical[1].discordant != state.progress.counts.at1)
            throw Refused("inconsistent: the split does not match the counts");
    }
    if (!expected.tally) return;

    const json& breakdown = member(j, "breakdown");
    if (!breakdown.is_array() || breakdown.size() != static_cast<std::size_t>(kParameterCount))
        throw Refused("inconsistent: 'breakdown' does not have an entry per parameter");
    for (int k = 1; k <= kParameterCount; ++k) {
        const json& entry = breakdown[k - 1];
        if (!entry.is_object()) throw Refused("inconsistent: a 'breakdown' entry is not an object");
        const json& levels = member(entry, "critical");
        if (!levels.is_array() || levels.size() != static_cast<std::size_t>(tally->criticals()))
            throw Refused(
                "inconsistent: a 'breakdown' entry does not have a list per critical "
                "value");
        for (int c = 0; c < tally->criticals(); ++c) {
            const json& at = levels[c];
            if (!at.is_object()) throw Refused("inconsistent: a 'breakdown' list is not an object");
            const std::int32_t n = tally->count(k);
            const std::vector<std::int64_t> d = count_list(member(at, "discordant"), n, k);
            const std::vector<std::int64_t> sp = count_list(member(at, "spurious"), n, k);
            const std::vector<std::int64_t> u = count_list(member(at, "undefined"), n, k);
            for (std::int32_t i = 0; i < n; ++i) tally->add(k, i, c, d[i], sp[i], u[i]);
        }
        // Every point is counted once under each parameter.
        const std::vector<DirectionCounts> sum = tally->totals(k);
        if (tally->count(k) > 0 && tally->criticals() >= 2 &&
            (sum[0].discordant != state.progress.counts.at5 ||
             sum[1].discordant != state.progress.counts.at1))
            throw Refused("inconsistent: the breakdown of entry " + std::to_string(k) +
                          " does not sum to the counts");
    }
    read_maps(j, *tally, state.progress.counts);
}

}  // namespace

std::string checkpoint_opening() {
    return "{\n" + json("format").dump() + ": " + json(kFormatName).dump() + ",\n";
}

std::string checkpoint_text(const RunIdentity& identity, const CheckpointState& state,
                            const LevelTally* tally) {
    json done = json::array();
    for (const UnitSpan& s : state.progress.done.spans()) done.push_back({s.first, s.last});
    const PlanShape& shape = identity.shape;
    json counts = {{"at5", state.progress.counts.at5}, {"at1", state.progress.counts.at1}};
    if (identity.split) {
        json at = json::array();
        // One entry per critical value, zero before the first unit.
        const std::vector<DirectionCounts>& split = state.progress.counts.critical;
        for (std::size_t c = 0; c < identity.critical.size(); ++c) {
            const DirectionCounts d = c < split.size() ? split[c] : DirectionCounts{};
            at.push_back({{"discordant", d.discordant},
                          {"spurious", d.spurious},
                          {"masked", d.masked},
                          {"undefined", d.undefined}});
        }
        counts["critical"] = at;
    }
    // Members in a fixed order, one to a line.
    std::vector<std::pair<const char*, json>> members = {
        {"format", kFormatName},
        {"format_version", kCheckpointFormatVersion},
        {"program", identity.program},
        {"version", identity.version},
        {"parameter_file", {{"sha256", identity.parameter_sha256}}},
        {"critical_values", critical_values_json(identity.critical)},
        {"split_counted", identity.split},
        {"breakdown_tallied", identity.tally},
        {"plan",
         {{"units", identity.units},
          {"unit_points", shape.unit_points},
          {"tile_points", shape.tile_points},
          {"n_chunk", shape.n_chunk},
          {"max_table", shape.max_table}}},
        {"segments", state.segments},
        {"elapsed_seconds_total", std::isfinite(state.earlier_seconds + state.segment_seconds)
                                      ? json(state.earlier_seconds + state.segment_seconds)
                                      : json(nullptr)},
        {"done", done},
        {"counts", counts},
    };
    if (identity.tally) {
        json breakdown = json::array();
        for (int k = 1; k <= kParameterCount; ++k) {
            const std::int32_t n = tally->count(k);
            json levels = json::array();
            for (int c = 0; c < tally->criticals(); ++c) {
                const auto list = [&](LevelTally::Kind kind) {
                    const std::int64_t* p = tally->at(k, c, kind);
                    return std::vector<std::int64_t>(p, p + n);
                };
                levels.push_back({{"discordant", list(LevelTally::kDiscordant)},
                                  {"spurious", list(LevelTally::kSpurious)},
                                  {"undefined", list(LevelTally::kUndefined)}});
            }
            breakdown.push_back({{"critical", levels}});
        }
        members.emplace_back("breakdown", breakdown);
        if (!tally->maps().pairs().empty()) members.emplace_back("maps", maps_member(*tally));
    }
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += json(members[i].first).dump() + ": " + members[i].second.dump();
        text += i + 1 < members.size() ? ",\n" : "\n";
    }
    text += "}\n";
    return text + kChecksumTag + sha256_hex(text) + "\n";
}

bool parse_checkpoint(const std::string& text, const RunIdentity& expected, CheckpointState& state,
                      LevelTally* tally, std::string& error) {
    // The checksum line: the last line, complete.
    const std::size_t tag_length = std::strlen(kChecksumTag);
    const std::size_t line_length = tag_length + 64 + 1;
    const std::size_t body = text.size() >= line_length ? text.size() - line_length : 0;
    if (text.size() < line_length || (body > 0 && text[body - 1] != '\n') ||
        text.compare(body, tag_length, kChecksumTag) != 0 || text.back() != '\n') {
        error = "incomplete: it does not end in its checksum line (cut short?)";
        return false;
    }
    if (text.compare(body + tag_length, 64, sha256_hex(text.data(), body)) != 0) {
        error = "damaged: its contents do not match their SHA-256 checksum";
        return false;
    }
    try {
        read_body(json::parse(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(body)),
                  expected, state, tally);
    } catch (const json::exception&) {
        error = "not a checkpoint of this program (its contents are not the JSON of one)";
        return false;
    } catch (const Refused& refused) {
        error = refused.what();
        return false;
    }
    return true;
}

}  // namespace admixsweep

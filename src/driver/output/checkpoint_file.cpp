/*
 * Turns the state of a sweep into a checkpoint text and reads such a text back. Writing gathers
 * the members in a list, prints them one to a line and appends the SHA-256 of what was printed.
 * Reading checks the checksum line first, then parses the JSON, then takes the identity, the
 * finished unit ranges, the counts and the optional tallies in that order, since later steps use
 * what earlier ones established. A Refused thrown by a reading helper becomes the error text in
 * parse_checkpoint.
 */
#include "driver/output/checkpoint_file.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "driver/engine/tally_schema.h"
#include "driver/output/checkpoint_identity.h"
#include "driver/output/checkpoint_json.h"
#include "driver/output/checkpoint_tally.h"
#include "driver/output/sha256.h"

namespace admixsweep {

namespace {

using namespace checkpoint_json;

const char* const kChecksumTag = "sha256 ";

// Member "counts": at5 and at1 and, when the split is counted, one entry per
// critical value (zero before the first unit).
json counts_member(const RunIdentity& identity, const Counts& counts) {
    json out = {{"at5", counts.at5}, {"at1", counts.at1}};
    if (!identity.split) return out;
    json at = json::array();
    for (std::size_t c = 0; c < identity.critical.size(); ++c) {
        const DirectionCounts d =
            c < counts.critical.size() ? counts.critical[c] : DirectionCounts{};
        json entry = json::object();
        for (int kind = 0; kind < kDirectionKinds; ++kind)
            entry[direction_kind_name(kind)] = direction_count(d, kind);
        at.push_back(entry);
    }
    out["critical"] = at;
    return out;
}

// Reads member "counts" into `counts`: with `split`, the split at each of the
// `criticals` values, which must sum to its discordant count and match at5
// and at1.
void read_counts(const json& j, bool split, std::size_t criticals, Counts& counts) {
    const json& in = member(j, "counts");
    counts.at5 = integer(in, "at5");
    counts.at1 = integer(in, "at1");
    counts.critical.clear();
    if (!split) return;
    const json& at = member(in, "critical");
    if (!at.is_array() || at.size() != criticals)
        throw Refused("inconsistent: 'critical' does not have an entry per critical value");
    for (const json& c : at) {
        DirectionCounts d;
        d.discordant = integer(c, direction_kind_name(kDirectionDiscordant));
        d.spurious = integer(c, direction_kind_name(kDirectionSpurious));
        d.masked = integer(c, direction_kind_name(kDirectionMasked));
        d.undefined = integer(c, direction_kind_name(kDirectionUndefined));
        if (d.spurious + d.masked + d.undefined != d.discordant)
            throw Refused("inconsistent: a split does not sum to its discordant count");
        counts.critical.push_back(d);
    }
    // Entries 0 and 1 exist because read_identity has already refused a list of fewer than two
    // critical values, so this must run after it.
    if (counts.critical[0].discordant != counts.at5 || counts.critical[1].discordant != counts.at1)
        throw Refused("inconsistent: the split does not match the counts");
}

// Reads "segments", "elapsed_seconds_total" and "done" (unit ranges of a
// plan of `units`) into `state`.
void read_segments(const json& j, std::int64_t units, CheckpointState& state) {
    state.segments = integer(j, "segments", 1);
    // Absent from the checkpoints of earlier builds: the total is then unknown.
    const auto total = j.find("elapsed_seconds_total");
    // NaN stands for unknown; it carries through the sum in checkpoint_text, which then writes
    // null again.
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
        // The end of the previous range is the least allowed start, so ranges may touch but not
        // overlap, and no unit is listed as done twice. In a plan of 10 units, [0,4] then [4,6]
        // passes, [0,4] then [3,6] is refused since 3 < 4, and [4,4] is refused as empty.
        if (first < end || last <= first || last > units)
            throw Refused(
                "inconsistent: the unit ranges in 'done' are not increasing within the plan");
        state.progress.done.add(first, last);
        end = last;
    }
}

void read_body(const json& j, const RunIdentity& expected, CheckpointState& state,
               LevelTally* tally) {
    // Comes first: it settles that the checkpoint belongs to this run and gives the number of
    // critical values that read_counts expects.
    const std::size_t criticals = read_identity(j, expected);
    read_segments(j, expected.units, state);
    read_counts(j, expected.split, criticals, state.progress.counts);
    if (!expected.tally) return;
    // Tested before anything is added to the tally, so that the refusal can name the option that
    // differs.
    if (has_power(tally->schema()) && !j.contains("power"))
        throw Refused(
            "written by a run without --power, which this run has (the power sums of the points "
            "done are not in it); run without --power to go on from it");
    read_breakdown(j, *tally, state.progress.counts);
    read_maps(j, *tally, state.progress.counts);
    if (has_power(tally->schema())) read_power(j, *tally);
}

}  // namespace

// Must produce byte for byte the first two lines of checkpoint_text, so it builds the format line
// with the same dump and separators.
std::string checkpoint_opening() {
    return "{\n" + json("format").dump() + ": " + json(kFormatName).dump() + ",\n";
}

std::string checkpoint_text(const RunIdentity& identity, const CheckpointState& state,
                            const LevelTally* tally) {
    // Each span is written as a pair [first, last], with last just past the final unit of the
    // range, which is why read_segments lets the next one start there.
    json done = json::array();
    for (const UnitSpan& s : state.progress.done.spans()) done.push_back({s.first, s.last});
    const double seconds = state.earlier_seconds + state.segment_seconds;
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
        {"plan", plan_json(identity)},
        {"segments", state.segments},
        {"elapsed_seconds_total", std::isfinite(seconds) ? json(seconds) : json(nullptr)},
        {"done", done},
        {"counts", counts_member(identity, state.progress.counts)},
    };
    if (identity.tally) {
        members.emplace_back("breakdown", breakdown_member(*tally));
        if (!tally->maps().pairs().empty()) members.emplace_back("maps", maps_member(*tally));
        if (has_power(tally->schema())) members.emplace_back("power", power_member(*tally));
    }
    // The object is put together by hand because nlohmann's default object sorts its members by
    // name, and the format line has to come first.
    std::string text = "{\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += json(members[i].first).dump() + ": " + members[i].second.dump();
        text += i + 1 < members.size() ? ",\n" : "\n";
    }
    text += "}\n";
    // The hash covers everything up to and including the line feed after the closing brace, the
    // same bytes parse_checkpoint hashes.
    return text + kChecksumTag + sha256_hex(text) + "\n";
}

bool parse_checkpoint(const std::string& text, const RunIdentity& expected, CheckpointState& state,
                      LevelTally* tally, std::string& error) {
    // The checksum line: the last line, complete.
    const std::size_t tag_length = std::strlen(kChecksumTag);
    // 7 characters of tag, 64 hex digits and a line feed make 72. In a text of 1000 bytes the
    // checksum line starts at byte 928, the digits at 935, and byte 999 is the line feed.
    const std::size_t line_length = tag_length + 64 + 1;
    // A shorter text would wrap the unsigned subtraction, so body is then 0 and the length test
    // below refuses it before looking at its bytes.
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
        // The parser gets only the bytes before the checksum line, which would otherwise make it
        // fail as trailing text.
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

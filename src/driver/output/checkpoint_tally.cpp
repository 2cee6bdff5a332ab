/*
 * Turns a LevelTally into the JSON of a checkpoint and adds such JSON back into a tally. The
 * breakdown and the maps share two helpers: place_words cuts one critical value's row into lists
 * per quantity, and read_place_words adds those lists back at the same positions. Entries are
 * matched by position, so the reading tally must already have the shape of the written one. Bad
 * input throws Refused, and by then earlier entries may already be in the tally. The power
 * extremes take a separate path, as bit patterns that are merged rather than added.
 */
#include "driver/output/checkpoint_tally.h"

#include <cstring>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/input/params.h"
#include "driver/output/checkpoint_json.h"

namespace admixsweep {
namespace checkpoint_json {

namespace {

// The words at one critical value of `n` places, their row at `row` (word w
// of place i at row[w * n + i]; level_tally.h, map_tally.h).
json place_words(const TallySchema& schema, const std::int64_t* row, std::size_t n) {
    json at = json::object();
    const auto list = [&](int word) {
        // Words lie one after another, n places each: with n = 3, word 2 is row[6] to row[8].
        const std::int64_t* p = row + static_cast<std::size_t>(word) * n;
        return std::vector<std::int64_t>(p, p + n);
    };
    for (int q = 0; q < schema.quantities(); ++q) {
        const TallyQuantity& quantity = schema.quantity(q);
        // A one-word quantity becomes a bare list, a longer one a list of lists in word order, so
        // the sign-carrying word comes last.
        if (quantity.words() == 1) {
            at[quantity.name] = list(schema.word(q));
            continue;
        }
        json words = json::array();
        for (int w = 0; w < quantity.words(); ++w) words.push_back(list(schema.word(q) + w));
        at[quantity.name] = words;
    }
    return at;
}

// Adds the words of `at` (as place_words writes them) to the row at `row`;
// k names the entry in messages. Every quantity is read in schema order,
// each whole before it is added. Returns the sum of the discordant counts.
std::int64_t read_place_words(const json& at, const TallySchema& schema, std::int32_t n, int k,
                              std::int64_t* row) {
    std::int64_t discordant = 0;
    const auto add = [&](int word, const std::vector<std::int64_t>& list) {
        std::int64_t* to = row + static_cast<std::size_t>(word) * static_cast<std::size_t>(n);
        // Adds instead of assigning, so the row must start at zero for the tally to end up equal
        // to the checkpoint.
        for (std::int32_t i = 0; i < n; ++i) to[i] += list[i];
        // Summed from the list just read, not from the row, so the result does not depend on what
        // the row held before.
        if (word == kTallyDiscordant)
            for (std::int32_t i = 0; i < n; ++i) discordant += list[i];
    };
    for (int q = 0; q < schema.quantities(); ++q) {
        const TallyQuantity& quantity = schema.quantity(q);
        const json& v = member(at, quantity.name.c_str());
        if (quantity.kind == QuantityKind::kCount) {
            add(schema.word(q), count_list(v, n, k));
            continue;
        }
        // The number of words has to be settled before v[w] is used: indexing a const json array
        // past its end is undefined.
        if (!v.is_array() || v.size() != static_cast<std::size_t>(quantity.words()))
            throw Refused("inconsistent: the breakdown of entry " + std::to_string(k) +
                          " does not have " + std::to_string(n) + " counts");
        // The low words are never negative; the last carries the sign.
        std::vector<std::vector<std::int64_t>> words;
        // All words are parsed before the first is added, so a refusal at a later word leaves no
        // half-added sum. Quantities earlier in the schema stay added.
        for (int w = 0; w < quantity.words(); ++w)
            words.push_back(count_list(v[w], n, k, w + 1 == quantity.words()));
        for (int w = 0; w < quantity.words(); ++w) add(schema.word(q) + w, words[w]);
    }
    return discordant;
}

// Joins the pairs for a message: "a:b" and "c:d" give "a:b c:d", and an empty list gives "none".
std::string pairs_text(const std::vector<std::string>& pairs) {
    std::string text;
    for (const std::string& p : pairs) text += (text.empty() ? "" : " ") + p;
    return text.empty() ? std::string("none") : text;
}

}  // namespace

json breakdown_member(const LevelTally& tally) {
    json breakdown = json::array();
    for (int k = 1; k <= kParameterCount; ++k) {
        json levels = json::array();
        for (int c = 0; c < tally.criticals(); ++c)
            levels.push_back(place_words(tally.schema(), tally.at(k, c, 0),
                                         static_cast<std::size_t>(tally.count(k))));
        // The inner braces start with a string, so nlohmann::json builds an object with one member
        // here, not an array. The entry carries no parameter number; its position, k - 1, is what
        // read_breakdown goes by.
        breakdown.push_back({{"critical", levels}});
    }
    return breakdown;
}

json maps_member(const LevelTally& tally) {
    const MapLayout& layout = tally.maps();
    json maps = json::array();
    for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
        json levels = json::array();
        for (int c = 0; c < layout.criticals(); ++c)
            levels.push_back(place_words(layout.schema(), tally.map_data() + layout.at(m, c, 0),
                                         layout.cells(m)));
        // Unlike a breakdown entry, a map names its two parameters, which lets read_maps compare
        // them with the run's own pairs.
        maps.push_back({{"x", parameter_symbol(layout.pairs()[m].x)},
                        {"y", parameter_symbol(layout.pairs()[m].y)},
                        {"critical", levels}});
    }
    return maps;
}

void read_breakdown(const json& j, LevelTally& tally, const Counts& counts) {
    const json& breakdown = member(j, "breakdown");
    if (!breakdown.is_array() || breakdown.size() != static_cast<std::size_t>(kParameterCount))
        throw Refused("inconsistent: 'breakdown' does not have an entry per parameter");
    for (int k = 1; k <= kParameterCount; ++k) {
        const json& entry = breakdown[k - 1];
        if (!entry.is_object()) throw Refused("inconsistent: a 'breakdown' entry is not an object");
        const json& levels = member(entry, "critical");
        if (!levels.is_array() || levels.size() != static_cast<std::size_t>(tally.criticals()))
            throw Refused(
                "inconsistent: a 'breakdown' entry does not have a list per critical "
                "value");
        for (int c = 0; c < tally.criticals(); ++c) {
            const json& at = levels[c];
            if (!at.is_object()) throw Refused("inconsistent: a 'breakdown' list is not an object");
            read_place_words(at, tally.schema(), tally.count(k), k, tally.at(k, c, 0));
        }
        // Every point is counted once under each parameter.
        const std::vector<DirectionCounts> sum = tally.totals(k);
        // With at5 = 12 and at1 = 4, each parameter that has places must total 12 discordant
        // points at the first critical value and 4 at the second. A parameter without places has
        // nothing to sum, and with fewer than two critical values neither total is compared.
        if (tally.count(k) > 0 && tally.criticals() >= 2 &&
            (sum[0].discordant != counts.at5 || sum[1].discordant != counts.at1))
            throw Refused("inconsistent: the breakdown of entry " + std::to_string(k) +
                          " does not sum to the counts");
    }
}

void read_maps(const json& j, LevelTally& tally, const Counts& counts) {
    const MapLayout& layout = tally.maps();
    const bool present = j.contains("maps");
    // An absent member is fine only when this run has no maps either. Otherwise it is treated as
    // an empty list, and the comparison below refuses it with "none" as the checkpoint's maps.
    if (!present && layout.pairs().empty()) return;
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
    // Order matters as well as content. Equality also proves that maps has one entry per pair,
    // which keeps maps[m] below in range.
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
            const std::int64_t sum = read_place_words(at, layout.schema(), n, layout.pairs()[m].x,
                                                      tally.map_data() + layout.at(m, c, 0));
            // The first critical value is held against at5 and the second against at1; later ones
            // have no total to compare with. Here a single critical value is still checked.
            if (c < 2 && sum != (c == 0 ? counts.at5 : counts.at1))
                throw Refused("inconsistent: the map " + want[m] + " does not sum to the counts");
        }
    }
}

namespace {

// The pattern travels as an integer: 1.0 becomes 4607182418800017408. NaN and infinities survive
// too, which JSON numbers cannot express.
std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The parser stores non-negative integers as unsigned, so a negative number, a fraction or a
// string is refused here.
double double_of(const json& j) {
    if (!j.is_number_unsigned()) throw Refused("inconsistent: a 'power' number is not a bit pattern");
    const std::uint64_t b = j.get<std::uint64_t>();
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

json point_json(const PowerPoint& p) {
    json values = json::array();
    for (double v : p.values) values.push_back(bits_of(v));
    // A JSON integer holds at most 64 bits in this library, so the key is split into high and low
    // halves: 2^64 + 5 is written as [1, 5].
    return {{"difference", bits_of(p.difference)},
            {"key", {static_cast<std::uint64_t>(p.key >> 64), static_cast<std::uint64_t>(p.key)}},
            {"values", values}};
}

PowerPoint read_point(const json& j) {
    if (!j.is_object()) throw Refused("inconsistent: a 'power' point is not an object");
    PowerPoint p;
    p.difference = double_of(member(j, "difference"));
    const json& key = member(j, "key");
    const json& values = member(j, "values");
    if (!key.is_array() || key.size() != 2 || !key[0].is_number_unsigned() ||
        !key[1].is_number_unsigned() || !values.is_array() ||
        values.size() != static_cast<std::size_t>(kParameterCount))
        throw Refused("inconsistent: a 'power' point is malformed");
    // The high half is widened before the shift, since shifting a 64-bit value by 64 is undefined.
    // [1, 5] gives 2^64 + 5 again.
    p.key = (static_cast<SweepKey>(key[0].get<std::uint64_t>()) << 64) | key[1].get<std::uint64_t>();
    for (int k = 0; k < kParameterCount; ++k) p.values[k] = double_of(values[k]);
    return p;
}

}  // namespace

json power_member(const LevelTally& tally) {
    json power = json::array();
    // A critical value without a defined point still writes null, so that positions keep matching
    // the critical values.
    for (const PowerExtreme& e : tally.power_extremes())
        power.push_back(e.any ? json{{"max", point_json(e.max)}, {"min", point_json(e.min)}}
                              : json(nullptr));
    return power;
}

void read_power(const json& j, LevelTally& tally) {
    const json& power = member(j, "power");
    // A reference, so the merges below change the tally itself.
    std::vector<PowerExtreme>& kept = tally.power_extremes();
    if (!power.is_array() || power.size() != kept.size())
        throw Refused("inconsistent: 'power' does not have an entry per critical value");
    for (std::size_t c = 0; c < kept.size(); ++c) {
        // Null means no point was defined, and the extreme already kept stays as it is.
        if (power[c].is_null()) continue;
        if (!power[c].is_object()) throw Refused("inconsistent: a 'power' entry is not an object");
        PowerExtreme e;
        e.any = true;
        e.max = read_point(member(power[c], "max"));
        e.min = read_point(member(power[c], "min"));
        // Reached only once both points have parsed, so a malformed one never leaves half an
        // extreme behind.
        kept[c].merge(e);
    }
}

}  // namespace checkpoint_json
}  // namespace admixsweep

#ifndef ADMIXSWEEP_CHECKPOINT_JSON_H
#define ADMIXSWEEP_CHECKPOINT_JSON_H

// Reading the members of a checkpoint's JSON (checkpoint_file.h): each reader
// returns the member or throws Refused with the line that says what is wrong.
// Shared by the checkpoint's parts (identity, state, tally); not for other
// files.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace admixsweep {
namespace checkpoint_json {

using nlohmann::json;

// A checkpoint that cannot be trusted, with the reason (one line).
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Member `name` of `object`; refused "inconsistent: no member '<name>'".
const json& member(const json& object, const char* name);

// Member `name`: a JSON integer within int64 and at least `min`; refused
// "... is not an integer" or "... is out of range".
std::int64_t integer(const json& object, const char* name, std::int64_t min = 0);

// Member `name`: a string; refused "... is not a string".
std::string text_member(const json& object, const char* name);

// The `n` words of one row of a tally, of entry k (a parameter 1..16; for a
// map, its x): `v` must be an array of n JSON integers within int64, each
// non-negative unless `any_sign`. Refused "inconsistent: the breakdown of
// entry <k> does not have <n> counts" or "inconsistent: a count of entry <k>
// is out of range".
std::vector<std::int64_t> count_list(const json& v, std::int32_t n, int k, bool any_sign = false);

// The shortest %g form of v that reads back as v.
std::string shortest(double v);

// a and b the same double, bit for bit.
bool same_bits(double a, double b);

}  // namespace checkpoint_json
}  // namespace admixsweep

#endif

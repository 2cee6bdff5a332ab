/*
 * Reads typed values out of parsed JSON and throws Refused when one is absent, of the wrong type
 * or out of range. The readers of single values go through member, so an absent name is refused in
 * one place. Two further helpers print and compare doubles without losing precision.
 */
#include "driver/output/checkpoint_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace admixsweep {
namespace checkpoint_json {

const json& member(const json& object, const char* name) {
    // find gives end() also for a value that is not an object, so that too is refused as a missing
    // member.
    const auto it = object.find(name);
    if (it == object.end()) throw Refused(std::string("inconsistent: no member '") + name + "'");
    return *it;
}

std::int64_t integer(const json& object, const char* name, std::int64_t min) {
    const json& v = member(object, name);
    // nlohmann also counts unsigned numbers as integers, so they are tested first;
    // 9223372036854775808 would turn negative in the conversion below.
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

std::vector<std::int64_t> count_list(const json& v, std::int32_t n, int k, bool any_sign) {
    if (!v.is_array() || v.size() != static_cast<std::size_t>(n))
        throw Refused("inconsistent: the breakdown of entry " + std::to_string(k) +
                      " does not have " + std::to_string(n) + " counts");
    std::vector<std::int64_t> out;
    for (const json& c : v) {
        // Fractions are refused, and so are negative counts unless any_sign is set.
        if (!c.is_number_integer() ||
            (!c.is_number_unsigned() && !any_sign && c.get<std::int64_t>() < 0) ||
            (c.is_number_unsigned() &&
             c.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
            throw Refused("inconsistent: a count of entry " + std::to_string(k) +
                          " is out of range");
        out.push_back(c.get<std::int64_t>());
    }
    return out;
}

std::string shortest(double v) {
    char text[40];
    // 0.05 reads back with one digit and 3.8414 with five; 17 digits are enough for every finite
    // double.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

bool same_bits(double a, double b) {
    // Unlike ==, this tells 0.0 from -0.0 and finds a NaN equal to its own copy.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace checkpoint_json
}  // namespace admixsweep

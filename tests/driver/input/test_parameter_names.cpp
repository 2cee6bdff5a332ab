// The names of the parameters: the printed symbols, the spellings that need
// no shell quoting, θ, and the --map pairs made of them.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/input/map_pair.h"
#include "driver/input/parameter_names.h"
#include "driver/input/params.h"

namespace {

// Every symbol and word names its own entry, no two entries share a name,
// and a pair's text reads back as the pair.
TEST(ParameterNames, EachNameLeadsBackToItsEntry) {
    using namespace admixsweep;
    std::set<std::string> seen;
    for (int k = 1; k <= kParameterCount; ++k) {
        EXPECT_EQ(parameter_by_name(parameter_symbol(k)), k) << k;
        EXPECT_EQ(parameter_by_name(parameter_word(k)), k) << k;
        EXPECT_EQ(std::string(parameter_word(k)).find_first_of("()"), std::string::npos) << k;
        seen.insert(parameter_symbol(k));
        seen.insert(parameter_word(k));
    }
    EXPECT_EQ(seen.size(), 16u + 8u);  // the six f and two h entries have two spellings
    for (const char* other : {"", "T", "theta ", "h", "f0", "x"})
        EXPECT_EQ(parameter_by_name(other), 0) << other;
    EXPECT_EQ(parameter_word_list(),
              "t, g, theta, N, p1, q1, p2, q2, f01, f11, f21, f02, f12, f22, h1 or h2");
    for (int x = 1; x <= kParameterCount; ++x)
        for (int y = 1; y <= kParameterCount; ++y) {
            if (x == y) continue;
            MapPair p{};
            std::string error;
            ASSERT_TRUE(parse_map_pair(map_pair_text({x, y}), p, error)) << error;
            EXPECT_EQ(p, (MapPair{x, y}));
        }
}

// The printed symbols, the spellings that need no shell quoting, and θ.
TEST(ParameterNames, SymbolsAndTheirShellFreeSpellings) {
    using namespace admixsweep;
    const struct {
        const char* text;
        int x, y;
    } good[] = {{"t:p2", kT, kP2},          {"theta:N", kTheta, kN},   {"h1:h2", kH1, kH2},
                {"h(2):f0(1)", kH2, kF0_1}, {"f01:f22", kF0_1, kF2_2}, {"f11:f21", kF1_1, kF2_1},
                {"f02:f12", kF0_2, kF1_2},  {"q1:q2", kQ1, kQ2},       {"\xce\xb8:t", kTheta, kT}};
    for (const auto& g : good) {
        MapPair p{};
        std::string error;
        EXPECT_TRUE(parse_map_pair(g.text, p, error)) << g.text << ": " << error;
        EXPECT_EQ(p.x, g.x) << g.text;
        EXPECT_EQ(p.y, g.y) << g.text;
    }
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"t:T",
         "invalid map 't:T': unknown parameter 'T' (expected t, g, theta, N, p1, q1, p2, "
         "q2, f01, f11, f21, f02, f12, f22, h1 or h2)"},
        {"x:t",
         "invalid map 'x:t': unknown parameter 'x' (expected t, g, theta, N, p1, q1, p2, "
         "q2, f01, f11, f21, f02, f12, f22, h1 or h2)"},
        {"h1:h(1)", "invalid map 'h1:h(1)': the two parameters must differ"},
        {"t", "invalid map 't' (expected X:Y, two parameter symbols)"},
        {"t:g:N", "invalid map 't:g:N' (expected X:Y, two parameter symbols)"},
        {":",
         "invalid map ':': unknown parameter '' (expected t, g, theta, N, p1, q1, p2, q2, "
         "f01, f11, f21, f02, f12, f22, h1 or h2)"},
    };
    for (const auto& b : bad) {
        MapPair p{};
        std::string error;
        EXPECT_FALSE(parse_map_pair(b.text, p, error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

}  // namespace

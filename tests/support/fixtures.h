#ifndef ADMIXSWEEP_TESTS_SUPPORT_FIXTURES_H
#define ADMIXSWEEP_TESTS_SUPPORT_FIXTURES_H

// What the end-to-end tests run and read: the built program and the fixture
// files, as their targets name them (ADMIXSWEEP_BIN, FIXTURE_DIR), and the
// lines the good fixtures give.

#include <string>

namespace admixsweep_test {

inline const std::string kBin = ADMIXSWEEP_BIN;
inline const std::string kFixtures = FIXTURE_DIR;

// The good fixtures good/<name>.txt, with breakdown/<name>.tsv, and their
// report lines, computed by the independent Python transcriptions in
// tests/reference (sweep_ref.py, breakdown_ref.py); and the standard error of
// a run, each line after the fixture's path: the edges fixture leaves the
// domains of theta and N on purpose.
struct GoodFixture {
    const char* name;
    const char* line;
    const char* warnings;
};
inline const GoodFixture kGoodFixtures[] = {
    {"small", "0.113091, 0.097141\n", ""},    // 110592 points
    {"raising", "0.159451, 0.116428\n", ""},  // descending penetrances, raised lows: moving values
    {"edges", "0.280285, 0.292438\n",         // t = 0 and 1, theta > 100%, crossing p2 bounds
     ":6: warning: parameter 3 (theta): the high value 150 is outside the domain of a "
     "recombination fraction (0 to 100 percent); it is used as given\n"
     ":8: warning: parameter 4 (N): the low value -100 is outside the domain of a group size (1 "
     "or more); it is used as given\n"},
    {"nan", "1.000000, 1.000000\n",  // p1 and p2 values that are NaN or infinite
     ":10: warning: parameter 5 (p1): the low value -1e+308 is outside the domain of an allele "
     "frequency (0 to 1); it is used as given\n"
     ":10: warning: parameter 5 (p1): the high value 1e+308 is outside the domain of an allele "
     "frequency (0 to 1); it is used as given\n"
     ":14: warning: parameter 7 (p2): the low value -0.5 is outside the domain of a factor of a "
     "frequency (0 or more); it is used as given\n"},
};

// The warnings of `fixture` as a run on `path` writes them.
inline std::string warnings_of(const GoodFixture& fixture, const std::string& path) {
    std::string all, rest = fixture.warnings;
    for (std::string::size_type end; (end = rest.find('\n')) != std::string::npos;) {
        all += path + rest.substr(0, end + 1);
        rest.erase(0, end + 1);
    }
    return all;
}
inline const std::string kSmallFixture = kFixtures + "/good/small.txt";
inline const char* const kSmallLine = "0.113091, 0.097141\n";

// `text` with every line feed preceded by a carriage return.
inline std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

}  // namespace admixsweep_test

#endif

#ifndef ADMIXSWEEP_MAP_PAIR_H
#define ADMIXSWEEP_MAP_PAIR_H

// A pair of parameters whose interaction a two-parameter map shows, as the
// command line (--map X:Y) and the Python and R interfaces name it.

#include <string>

namespace admixsweep {

// A pair of different parameters, x = k1 and y = k2 in 1..16.
struct MapPair {
    int x, y;
};

inline bool operator==(const MapPair& a, const MapPair& b) {
    return a.x == b.x && a.y == b.y;
}

// Parses "X:Y" (each a name parameter_by_name accepts) into `pair`. Returns
// false with `error` set to a one-line message for a text without exactly
// one colon, an unknown name or X = Y.
bool parse_map_pair(const std::string& text, MapPair& pair, std::string& error);

// "X:Y" in the words of parameter_word, which parse_map_pair reads back.
std::string map_pair_text(const MapPair& pair);

}  // namespace admixsweep

#endif

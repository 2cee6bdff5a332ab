/*
 * Converts between the text form of a map pair and its two parameter numbers. Parsing checks the
 * colon, then the names, then that they differ, and stops at the first failure with one message.
 */
#include "driver/input/map_pair.h"

#include "driver/input/parameter_names.h"

namespace admixsweep {

bool parse_map_pair(const std::string& text, MapPair& pair, std::string& error) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
        error = "invalid map '" + text + "' (expected X:Y, two parameter symbols)";
        return false;
    }
    const std::string x = text.substr(0, colon), y = text.substr(colon + 1);
    pair.x = parameter_by_name(x);
    pair.y = parameter_by_name(y);
    // When both names are unknown, the message quotes the first. By now `pair` is already
    // overwritten, so after a failure its contents may hold a 0.
    const std::string& unknown = pair.x == 0 ? x : y;
    if (pair.x == 0 || pair.y == 0) {
        error = "invalid map '" + text + "': unknown parameter '" + unknown + "' (expected " +
                parameter_word_list() + ")";
        return false;
    }
    if (pair.x == pair.y) {
        error = "invalid map '" + text + "': the two parameters must differ";
        return false;
    }
    return true;
}

std::string map_pair_text(const MapPair& pair) {
    return std::string(parameter_word(pair.x)) + ":" + parameter_word(pair.y);
}

}  // namespace admixsweep

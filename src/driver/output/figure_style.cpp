/*
 * Chooses a picture's file format from the end of its path, without regard to case, and falls back
 * to SVG when no suffix matches.
 */
#include "driver/output/figure_style.h"

#include <cctype>

namespace admixsweep {

namespace {

bool ends_with_folded(const std::string& path, const char* suffix) {
    const std::string tail(suffix);
    if (path.size() < tail.size()) return false;
    // Only the path's characters are lowered, so the suffix has to be given in lower case.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - tail.size() + i])) !=
            tail[i])
            return false;
    return true;
}

}  // namespace

FigureFormat figure_format(const std::string& path) {
    if (ends_with_folded(path, ".pdf")) return FigureFormat::pdf;
    if (ends_with_folded(path, ".png")) return FigureFormat::png;
    return FigureFormat::svg;
}

}  // namespace admixsweep

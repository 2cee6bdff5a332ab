#include "driver/input/diagnostics.h"

#include <cctype>
#include <cstdlib>

namespace admixsweep {

namespace {

// How far the picture reaches to the left and right of the caret.
constexpr long kBefore = 40;
constexpr long kAfter = 40;

}  // namespace

std::string printable_byte(unsigned char c) {
    if (c == '\r') return "";
    if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
    return hex;
}

std::string shortest_text(double value) {
    if (value != value) return "nan";
    char text[32];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

std::string word_at(std::FILE* stream, long offset, int limit) {
    const long here = std::ftell(stream);
    if (here < 0 || std::fseek(stream, offset, SEEK_SET) != 0) return "";
    std::string word;
    int taken = 0, c;
    while ((c = std::getc(stream)) != EOF && !std::isspace(c)) {
        if (taken++ == limit) {
            word += "...";
            break;
        }
        word += printable_byte(static_cast<unsigned char>(c));
    }
    std::fseek(stream, here, SEEK_SET);
    return word;
}

std::string caret_lines(std::FILE* stream, long offset) {
    const long here = std::ftell(stream);
    if (here < 0 || offset < 0) return "";
    // The start of the line: the byte after the last line feed before
    // `offset`, looked for no further back than the picture reaches.
    long start = offset;
    bool cut_before = false;
    for (;;) {
        if (start == 0) break;
        if (offset - start == kBefore) {
            cut_before = true;
            break;
        }
        if (std::fseek(stream, start - 1, SEEK_SET) != 0) return "";
        if (std::getc(stream) == '\n') break;
        --start;
    }
    if (std::fseek(stream, start, SEEK_SET) != 0) return "";
    std::string line = cut_before ? "..." : "";
    std::size_t column = 0;
    bool reached = false;
    int c;
    for (long at = start; (c = std::getc(stream)) != EOF && c != '\n'; ++at) {
        if (at == offset) {
            column = line.size();
            reached = true;
        }
        if (at >= offset + kAfter) {
            line += "...";
            break;
        }
        line += printable_byte(static_cast<unsigned char>(c));
    }
    // Reading stopped at the end of the line or of the file.
    if (!reached) column = line.size();
    std::fseek(stream, here, SEEK_SET);
    return "  " + line + "\n  " + std::string(column, ' ') + "^\n";
}

}  // namespace admixsweep

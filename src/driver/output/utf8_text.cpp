#include "driver/output/utf8_text.h"

#include <cstddef>

namespace admixsweep {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool continuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return c >= low && c <= high;
}

}  // namespace

std::string with_valid_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += bytes[i++];
            continue;
        }
        // The length of the sequence and the range of its second byte, which
        // is what rules out overlong forms, surrogates and values past
        // U+10FFFF (Unicode's table of well-formed byte sequences).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // The bytes that still fit a well-formed sequence: the lead and as
        // many continuation bytes as match. A whole sequence is copied; a
        // broken one (or a byte that cannot lead) becomes one U+FFFD.
        std::size_t fit = length == 0 ? 0 : 1;
        if (fit == 1 && i + 1 < n &&
            continuation(static_cast<unsigned char>(bytes[i + 1]), low, high)) {
            fit = 2;
            while (fit < length && i + fit < n &&
                   continuation(static_cast<unsigned char>(bytes[i + fit])))
                ++fit;
        }
        if (length != 0 && fit == length) {
            out.append(bytes, i, length);
            i += length;
        } else {
            out += kReplacement;
            i += fit == 0 ? 1 : fit;
        }
    }
    return out;
}

}  // namespace admixsweep

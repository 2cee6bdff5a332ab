#include "driver/input/params.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "driver/input/coupled_ranges.h"
#include "driver/input/diagnostics.h"

namespace admixsweep {

namespace {

// Most characters of offending text that a message quotes; "..." marks a
// quote that leaves some out.
constexpr int kQuoteLimit = 41;

// Stream reader that knows which line it is on. Every character that leaves
// the stream through this reader, or through the conversions, is accounted
// for: a conversion never consumes a line feed (it stops before white space),
// so counting the line feeds of the skips and discards is enough.
struct LineReader {
    std::FILE* stream;
    int line;              // 1-based line of the next character
    long field_start = 0;  // offset where the last field began (-1: unknown)
};

// Counts n more line feeds. A file of more than 2^31 - 1 lines (gigabytes of
// blank lines before a range) keeps the last representable line number.
void advance_lines(LineReader& in, int n) {
    in.line = in.line > INT_MAX - n ? INT_MAX : in.line + n;
}

// The offset of the next character, or -1 when the stream cannot tell (a
// pipe); errno is left as it was.
long offset_of(std::FILE* stream) {
    const int saved = errno;
    const long offset = std::ftell(stream);
    errno = saved;
    return offset;
}

// Skips white space as a " " directive of formatted input does, counting
// line feeds, and notes where the field after it begins.
void skip_space(LineReader& in) {
    int c;
    while ((c = std::getc(in.stream)) != EOF) {
        if (c == '\n') advance_lines(in, 1);
        if (!std::isspace(static_cast<unsigned char>(c))) {
            std::ungetc(c, in.stream);
            break;
        }
    }
    in.field_start = offset_of(in.stream);
}

// The rest of the current line, printable, for a message: carriage returns
// are left out, and the quote stops at the first character beyond
// kQuoteLimit (which is consumed, not shown).
std::string quote_rest_of_line(LineReader& in) {
    std::string text;
    int c;
    int shown = 0;
    while ((c = std::getc(in.stream)) != EOF && c != '\n') {
        if (c == '\r') continue;
        if (shown == kQuoteLimit) {
            text += "...";
            break;
        }
        ++shown;
        text += printable_byte(static_cast<unsigned char>(c));
    }
    return text;
}

std::string describe(int k) {
    return "parameter " + std::to_string(k) + " (" + parameter_symbol(k) + ")";
}

// One conversion of the "%lf %lf %d" sequence. Returns 1 on success, 0 on a
// mismatch, EOF when the input ended first.
int convert(LineReader& in, const char* format, void* target) {
    skip_space(in);
    return std::fscanf(in.stream, format, target);
}

// The count, taken as the "%d" conversion takes it: after white space an
// optional sign, then the longest run of decimal digits; the character that
// ends the run (a point, a letter, a line end) stays in the stream. The digits
// are read here rather than by the C library so that a count beyond 32 bits
// is reported as written instead of as a saturated or wrapped value. Returns
// 1 with `value` set (beyond the 32-bit range whenever the written number
// is), 0 when no digit follows (a sign is consumed, as by the library's
// conversion), EOF when the input ends first. `text` receives the first
// kQuoteLimit characters of sign and digits (as many as a quote shows);
// `cut` tells whether digits were left out.
int read_count(LineReader& in, std::int64_t& value, std::string& text, bool& cut) {
    skip_space(in);
    text.clear();
    cut = false;
    int c = std::getc(in.stream);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        text += static_cast<char>(c);
        c = std::getc(in.stream);
    }
    if (c == EOF) return EOF;
    if (c < '0' || c > '9') {
        std::ungetc(c, in.stream);
        return 0;
    }
    // Once past 2^31 the magnitude is out of range whatever follows, so it
    // stops growing there and cannot overflow.
    const std::int64_t beyond = static_cast<std::int64_t>(INT32_MAX) + 1;
    std::int64_t magnitude = 0;
    for (; c >= '0' && c <= '9'; c = std::getc(in.stream)) {
        if (magnitude <= beyond) magnitude = magnitude * 10 + (c - '0');
        if (text.size() < static_cast<std::size_t>(kQuoteLimit))
            text += static_cast<char>(c);
        else
            cut = true;
    }
    if (c != EOF) std::ungetc(c, in.stream);
    value = negative ? -magnitude : magnitude;
    return 1;
}

// The characters directly after a count that could continue a number or make
// a word: the reading stops before them and the rest of the line is ignored.
bool continues_count(int c) {
    return std::isalnum(c) || c == '.' || c == ',' || c == '_' || c == '+' || c == '-';
}

// Consumes the run of such characters after a count (never a line feed, so
// the line count stays right) and returns it printable, cut after
// kQuoteLimit bytes; "" when there is none or it is a zero fraction (".",
// ".0", ".000"), which leaves the number as it is.
std::string count_tail(LineReader& in) {
    std::string tail;
    bool zero_fraction = true;
    int taken = 0, c;
    while ((c = std::getc(in.stream)) != EOF && continues_count(c)) {
        zero_fraction = zero_fraction && (taken == 0 ? c == '.' : c == '0');
        if (taken++ < kQuoteLimit)
            tail += static_cast<char>(c);
        else if (taken == kQuoteLimit + 1)
            tail += "...";
    }
    if (c != EOF) std::ungetc(c, in.stream);
    return zero_fraction ? "" : tail;
}

// What of range k was read before `field` failed, for the note under the
// caret: "the low value was read as 5; ", "" for the low itself. A value read
// on another line than `line` says which.
std::string read_before(const char* field, const double values[2], const int lines[2], int line) {
    const auto at = [&](int i) {
        return lines[i] == line ? std::string() : " (line " + std::to_string(lines[i]) + ")";
    };
    if (std::strcmp(field, "high value") == 0)
        return "the low value was read as " + shortest_text(values[0]) + at(0) + "; ";
    if (std::strcmp(field, "count") == 0)
        return "the low and high values were read as " + shortest_text(values[0]) + at(0) +
               " and " + shortest_text(values[1]) + at(1) + "; ";
    return "";
}

bool fail_field(LineReader& in, int k, const char* field, int result, ReadError& error,
                const std::string& before = "") {
    error.line = in.line;
    if (std::ferror(in.stream)) {
        error.message = "read error: " + std::string(std::strerror(errno));
    } else if (result == EOF) {
        error.message = std::strcmp(field, "range") == 0
                            ? "file ends before " + describe(k)
                            : describe(k) + ": file ends before the " + field;
    } else {
        const std::string lines = caret_lines(in.stream, in.field_start);
        if (!lines.empty())
            error.context = lines + "note: " + before + "'" + word_at(in.stream, in.field_start) +
                            "' stands where the " + field + " should start\n";
        std::string found = quote_rest_of_line(in);
        error.message = describe(k) + ": the " + field +
                        " is not a number (expected \"low high count\"" +
                        (found.empty() ? std::string(")") : "), found '" + found + "'");
    }
    return false;
}

}  // namespace

std::int32_t discardlines(std::FILE* stream, std::int32_t n) {
    std::int32_t seen = 0;
    while (seen < n) {
        int c = std::getc(stream);
        if (c == EOF) return -seen;
        if (c == '\n') ++seen;
    }
    return n;
}

bool read_parameters(std::FILE* stream, ParamFile& file, ReadError& error) {
    LineReader in{stream, 1};
    file.warnings.clear();
    advance_lines(in, std::abs(discardlines(stream, 1)));
    for (int k = 1; k <= kParameterCount; ++k) {
        ParamRange& range = file.table[k - 1];
        int r = convert(in, "%lf", &range.low);
        file.line[k - 1] = in.line;
        if (r != 1) {
            // Nothing of this range was found: say where it was expected.
            return fail_field(in, k, r == EOF && !std::ferror(stream) ? "range" : "low value", r,
                              error);
        }
        double values[2] = {range.low, 0.0};
        int lines[2] = {in.line, 0};
        if ((r = convert(in, "%lf", &range.high)) != 1)
            return fail_field(in, k, "high value", r, error,
                              read_before("high value", values, lines, in.line));
        values[1] = range.high;
        lines[1] = in.line;
        std::int64_t count = 0;
        std::string written;
        bool cut = false;
        if ((r = read_count(in, count, written, cut)) != 1)
            return fail_field(in, k, "count", r, error,
                              read_before("count", values, lines, in.line));
        if (count < INT32_MIN || count > INT32_MAX) {
            error.line = in.line;
            error.message = describe(k) + ": count " + written + (cut ? "..." : "") +
                            " does not fit a 32-bit integer";
            return false;
        }
        range.count = static_cast<std::int32_t>(count);
        file.written[k - 1] = range;
        const std::string tail = count_tail(in);
        check_domain(k, range.low, range.high, range.count, file.line[k - 1], file.warnings);
        if (k == kP2 || k == kQ2)
            check_coupled_range(k, range, file.table[(k == kP2 ? kP1 : kQ1) - 1], file.line[k - 1],
                                file.warnings);
        if (!tail.empty())
            file.warnings.push_back({in.line, describe(k) + ": the count was read as " +
                                                  std::to_string(count) + "; '" + tail +
                                                  "' directly after it is ignored"});
        if (k == kTheta) {
            range.low = range.low / 100.0;
            range.high = range.high / 100.0;
        }
        advance_lines(in, std::abs(discardlines(stream, 2)));
    }
    if (std::ferror(stream)) {
        error.line = in.line;
        error.message = "read error: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

bool check_grid(const ParamFile& file, std::int64_t& points, ReadError& error) {
    std::int64_t product = 1;
    for (int k = 1; k <= kParameterCount; ++k) {
        std::int32_t count = file.table[k - 1].count;
        if (count < 1) {
            error.line = file.line[k - 1];
            error.message = describe(k) + ": count " + std::to_string(count) +
                            " gives an empty grid; every count must be at least 1";
            return false;
        }
        if (__builtin_mul_overflow(product, static_cast<std::int64_t>(count), &product)) {
            error.line = file.line[k - 1];
            error.message = describe(k) +
                            ": the grid has more than 9223372036854775807 points "
                            "(the product of the counts up to here overflows 64 bits)";
            return false;
        }
    }
    points = product;
    return true;
}

}  // namespace admixsweep

/*
 * Runs the same bytes through read_parameters and through a small fscanf loop that serves as the
 * reference, then compares the two. Each side gets its own in-memory stream, so neither moves the
 * other's read position. A refusal must name the range at which the reference stopped; an
 * acceptance must give the same table bit for bit. Only an accepted table goes on to check_grid,
 * whose answer is compared with a product computed here. The first broken property is returned as
 * text.
 */
#include "params_target.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/input/params.h"

namespace {

using admixsweep::kParameterCount;
using admixsweep::ParamFile;
using admixsweep::ReadError;

constexpr std::size_t kLongestMessage = 400;

// A read-only stream over a private copy of the bytes, so that a read past
// the end shows up as a heap overflow under the address sanitizer.
struct MemoryFile {
    // Declared before stream because members are built in this order and fmemopen works on this
    // buffer.
    std::vector<char> bytes;
    std::FILE* stream;
    MemoryFile(const std::uint8_t* data, std::size_t size)
        : bytes(data, data + size), stream(fmemopen(bytes.data(), size, "r")) {}
    // The body runs before the vector is destroyed, so the stream closes while its buffer still
    // exists.
    ~MemoryFile() {
        if (stream) std::fclose(stream);
    }
};

// The reading sequence written out plainly: step over line 1, then per range
// one "%lf %lf %lld" and two line ends. Gives the range (1..16) at which the
// reading stops, or 0 when all sixteen were read.
void skip_lines(std::FILE* s, int n) {
    // End of input ends the loop quietly; a file cut short is noticed by the next fscanf instead.
    for (int c; n > 0 && (c = std::getc(s)) != EOF;)
        if (c == '\n') --n;
}

int reference_read(std::FILE* s, admixsweep::ParamTable& table) {
    skip_lines(s, 1);
    for (int k = 1; k <= kParameterCount; ++k) {
        double low, high;
        long long count;
        // Reading into a long long leaves room to see a count such as 2147483648, which the next
        // line refuses.
        if (std::fscanf(s, "%lf %lf %lld", &low, &high, &count) != 3) return k;
        if (count < INT32_MIN || count > INT32_MAX) return k;
        // Divided rather than multiplied by 0.01, since the results are later compared bit for
        // bit.
        if (k == 3) low = low / 100.0, high = high / 100.0;
        table[k - 1] = {low, high, static_cast<std::int32_t>(count)};
        skip_lines(s, 2);
    }
    return 0;
}

// The range a message is about ("parameter K (..."), or 0.
int range_of(const std::string& message) {
    const char* at = std::strstr(message.c_str(), "parameter ");
    int k = 0;
    if (at == nullptr || std::sscanf(at, "parameter %d", &k) != 1) return 0;
    return k;
}

std::string check_message(const ReadError& e, int lines) {
    if (e.message.empty()) return "failure without a message";
    if (e.message.size() > kLongestMessage)
        return "message of " + std::to_string(e.message.size()) + " characters";
    // A byte of 0x80 or more fails either way: it is negative where char is signed and above 0x7e
    // where it is not.
    for (char c : e.message)
        if (c < 0x20 || c > 0x7e) return "unprintable byte in message: " + e.message;
    if (e.line < 0 || e.line > lines)
        return "line " + std::to_string(e.line) + " outside 0.." + std::to_string(lines);
    return "";
}

// The lines shown under a message: printable, each ending in a line feed,
// three at most (the line, the caret, the note), of bounded length.
std::string check_context(const std::string& context) {
    if (context.empty()) return "";
    // Lengths are tested at line feeds, so without a final one the last line would escape the
    // length test.
    if (context.back() != '\n') return "context without a final line feed";
    int lines = 0;
    std::size_t length = 0;
    for (char c : context) {
        if (c == '\n') {
            ++lines;
            if (length > kLongestMessage) return "context line of " + std::to_string(length);
            length = 0;
            continue;
        }
        ++length;
        if (c < 0x20 || c > 0x7e) return "unprintable byte in context: " + context;
    }
    if (lines != 3) return "context of " + std::to_string(lines) + " lines";
    return "";
}

// Unlike ==, this accepts a NaN with the same bits and tells 0.0 from -0.0.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

std::string check_parameter_bytes(const std::uint8_t* data, std::size_t size) {
    // Starts at 1 to count whatever follows the last line feed, so two terminated lines give 3.
    int lines = 1;
    for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';

    MemoryFile ours(data, size), plain(data, size);
    if (!ours.stream || !plain.stream) return "fmemopen failed";
    ParamFile file;
    ReadError error{0, ""};
    const bool read_ok = admixsweep::read_parameters(ours.stream, file, error);
    admixsweep::ParamTable expected;
    const int stop = reference_read(plain.stream, expected);

    for (const admixsweep::ReadWarning& w : file.warnings) {
        std::string bad = check_message(ReadError{w.line, w.message}, lines);
        if (!bad.empty()) return "warning: " + bad;
    }
    if (!read_ok) {
        std::string bad = check_message(error, lines);
        if (bad.empty()) bad = check_context(error.context);
        if (!bad.empty()) return bad;
        // Tested before range_of, whose 0 for a message without a range would otherwise match a
        // stop of 0.
        if (stop == 0) return "refused a file that reads completely: " + error.message;
        if (range_of(error.message) != stop)
            return "stopped at range " + std::to_string(stop) + " but said: " + error.message;
        return "";
    }
    if (stop != 0) return "accepted a file whose reading stops at range " + std::to_string(stop);
    for (int k = 0; k < kParameterCount; ++k) {
        const auto& got = file.table[k];
        const auto& want = expected[k];
        if (!same_bits(got.low, want.low) || !same_bits(got.high, want.high) ||
            got.count != want.count)
            return "range " + std::to_string(k + 1) + " differs from the plain reading";
        if (file.line[k] < (k == 0 ? 2 : file.line[k - 1] + 1) || file.line[k] > lines)
            return "range " + std::to_string(k + 1) + " recorded at line " +
                   std::to_string(file.line[k]);
    }

    // The grid: every count at least 1, product within 2^63 - 1.
    int empty_or_beyond = 0;
    // The product is at most 2^63 - 1 before each step and a count is below 2^31, so 128 bits
    // cannot overflow.
    unsigned __int128 product = 1;
    for (int k = 1; k <= kParameterCount && empty_or_beyond == 0; ++k) {
        const std::int32_t count = file.table[k - 1].count;
        if (count < 1) {
            empty_or_beyond = k;
        } else {
            product *= static_cast<unsigned>(count);
            if (product > static_cast<unsigned __int128>(INT64_MAX)) empty_or_beyond = k;
        }
    }
    std::int64_t points = 0;
    ReadError grid_error{0, ""};
    const bool grid_ok = admixsweep::check_grid(file, points, grid_error);
    if (grid_ok != (empty_or_beyond == 0)) return "grid check disagrees on whether the grid fits";
    if (grid_ok) {
        if (static_cast<unsigned __int128>(points) != product) return "wrong number of points";
        return "";
    }
    std::string bad = check_message(grid_error, lines);
    if (!bad.empty()) return bad;
    if (grid_error.line != file.line[empty_or_beyond - 1] ||
        range_of(grid_error.message) != empty_or_beyond)
        return "grid failure placed wrongly: " + grid_error.message;
    return "";
}

/*
 * Keeps one status line up to date on a terminal by rewriting it in place, and blanks it at the
 * end. update() stays silent until a run looks long enough to be worth a line, and shown_ carries
 * the width to overwrite from one call to the next.
 */
#include "driver/engine/progress_line.h"

#include <unistd.h>

#include <cmath>

namespace admixsweep {

namespace {

// A run shorter than this gets no line.
constexpr double kQuietSeconds = 1.0;
// Nothing is judged before this much time has passed.
constexpr double kFirstLook = 0.25;

std::string clock_text(double seconds) {
    // The negated test also catches NaN. The upper bound is 99999:59:59 in seconds, and 3661
    // prints as 1:01:01.
    if (!(seconds >= 0) || seconds > 359999999.0) return "--";
    const long long s = std::llround(seconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

}  // namespace

std::string progress_text(std::int64_t done, std::int64_t total, double elapsed) {
    double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0;
    if (!(fraction >= 0)) fraction = 0;
    if (fraction > 1) fraction = 1;
    char buf[128];
    if (done > 0 && elapsed > 0) {
        // The rate is the average since the start: 25 of 100 points in 5 s gives 5 points/s and 15
        // s left.
        const double rate = static_cast<double>(done) / elapsed;
        const double left = static_cast<double>(total - done) / rate;
        std::snprintf(buf, sizeof buf, "admixsweep: %5.1f%%  %.2e points/s  %s left",
                      100 * fraction, rate, clock_text(left).c_str());
    } else {
        std::snprintf(buf, sizeof buf, "admixsweep: %5.1f%%  -- points/s  -- left", 100 * fraction);
    }
    return buf;
}

ProgressLine::ProgressLine(std::FILE* stream, bool enabled)
    : stream_(stream), active_(enabled && isatty(fileno(stream)) == 1), shown_(0) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::update(std::int64_t done, std::int64_t total, double elapsed) {
    if (!active_ || elapsed < kFirstLook) return;
    // Judged only while no line is showing; once one is, updates continue.
    if (shown_ == 0) {
        // Judge by the projected length of the whole run.
        if (done >= total) return;
        // With 40% done after 0.3 s the projection is 0.75 s, so nothing is printed. With no point
        // done it counts as endless.
        const double projected =
            done > 0 ? elapsed * static_cast<double>(total) / static_cast<double>(done) : 1e300;
        if (projected < kQuietSeconds) return;
    }
    std::string text = progress_text(done, total, elapsed);
    // Pad over a longer previous line.
    const std::size_t length = text.size();
    if (length < shown_) text.append(shown_ - length, ' ');
    std::fprintf(stream_, "\r%s", text.c_str());
    std::fflush(stream_);
    // Keeps the widest length so far, so that clear() blanks everything printed.
    shown_ = length > shown_ ? length : shown_;
}

void ProgressLine::clear() {
    if (shown_ == 0) return;
    std::fprintf(stream_, "\r%*s\r", static_cast<int>(shown_), "");
    std::fflush(stream_);
    // Makes a second clear(), such as the destructor's, do nothing.
    shown_ = 0;
}

}  // namespace admixsweep

#ifndef ADMIXSWEEP_PROGRESS_LINE_H
#define ADMIXSWEEP_PROGRESS_LINE_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace admixsweep {

// The text of the progress line for `done` of `total` points after `elapsed`
// seconds, e.g. "admixsweep:  42.3%  1.25e+09 points/s  0:01:05 left". The
// percentage is clamped to 0..100; the rate and the time left need done > 0
// and elapsed > 0 and read "--" otherwise.
std::string progress_text(std::int64_t done, std::int64_t total, double elapsed);

// A self-updating line on a terminal: each show() rewrites it in place with
// a carriage return, clear() blanks it and leaves the cursor at the start of
// the empty line. When disabled, or when the stream is not a terminal, it
// writes nothing at all.
class ProgressLine {
  public:
    ProgressLine(std::FILE* stream, bool enabled);
    ~ProgressLine();

    bool active() const { return active_; }

    // Shows the line when the run, judged by its rate so far, is going to take
    // more than about a second in all; from then on every call redraws it.
    void update(std::int64_t done, std::int64_t total, double elapsed);

    // Erases the line if it was shown.
    void clear();

  private:
    std::FILE* stream_;
    bool active_;
    std::size_t shown_;  // length of the line on the terminal (0: none)
};

}  // namespace admixsweep

#endif

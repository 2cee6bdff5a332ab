// The progress line: its text, silence off a terminal, and in-place redraw
// and erasure on a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/engine/progress_line.h"

namespace {

using admixsweep::progress_text;
using admixsweep::ProgressLine;

TEST(ProgressLine, Text) {
    struct Case {
        std::int64_t done, total;
        double elapsed;
        const char* text;
    } cases[] = {
        {250, 1000, 2.0, "admixsweep:  25.0%  1.25e+02 points/s  0:00:06 left"},
        {1000, 1000, 4.0, "admixsweep: 100.0%  2.50e+02 points/s  0:00:00 left"},
        {3000000, 1000000000, 1.0, "admixsweep:   0.3%  3.00e+06 points/s  0:05:32 left"},
        {1, 10000000000000, 1.0, "admixsweep:   0.0%  1.00e+00 points/s  -- left"},
        {0, 1000, 1.0, "admixsweep:   0.0%  -- points/s  -- left"},
        {5, 0, 1.0, "admixsweep:   0.0%  5.00e+00 points/s  -- left"},
        // Hours keep counting past a day; the clock stops at 99999:59:59.
        {1, 3724, 1.0, "admixsweep:   0.0%  1.00e+00 points/s  1:02:03 left"},
        {1, 90062, 1.0, "admixsweep:   0.0%  1.00e+00 points/s  25:01:01 left"},
        {1, 360000000, 1.0, "admixsweep:   0.0%  1.00e+00 points/s  99999:59:59 left"},
        {1, 360000001, 1.0, "admixsweep:   0.0%  1.00e+00 points/s  -- left"},
        // Half a second rounds up.
        {2, 7201, 1.0, "admixsweep:   0.0%  2.00e+00 points/s  1:00:00 left"},
        // More done than the total: the percentage is clamped, no time is left to show.
        {1500, 1000, 1.0, "admixsweep: 100.0%  1.50e+03 points/s  -- left"},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_text(c.done, c.total, c.elapsed), c.text);
}

// Everything written to `file` so far.
std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string s;
    int ch;
    while ((ch = std::fgetc(file)) != EOF) s.push_back(static_cast<char>(ch));
    return s;
}

TEST(ProgressLine, SilentOffATerminal) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressLine line(file, true);
        EXPECT_FALSE(line.active());
        line.update(1, 100, 5.0);
        line.clear();
    }
    EXPECT_EQ(contents(file), "");
    std::fclose(file);
}

// Reads what the terminal side has received so far.
std::string drain(int master) {
    std::string s;
    char buf[512];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// A pseudo-terminal: what is written to `terminal` can be read back from
// `master` (without blocking). master < 0: the system has none to give;
// terminal == nullptr: its terminal side could not be opened.
struct PseudoTerminal {
    int master = -1;
    std::FILE* terminal = nullptr;

    PseudoTerminal() : master(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        if (const char* name = ptsname(master)) terminal = std::fopen(name, "w");
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() {
        if (terminal != nullptr) std::fclose(terminal);
        if (master >= 0) close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
};

// The first look comes at a quarter of a second; the line appears when the
// run, projected from its rate so far, takes a second or more.
TEST(ProgressLine, ShownOnlyForRunsOfASecondOrMore) {
    PseudoTerminal pty;
    if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_NE(pty.terminal, nullptr) << "the terminal side cannot be opened";
    const int master = pty.master;
    std::FILE* const terminal = pty.terminal;

    const struct {
        const char* name;
        std::int64_t done, total;
        double elapsed;
        bool shown;
    } cases[] = {
        {"projected exactly one second, at the first look", 250, 1000, 0.25, true},
        {"projected just under a second", 251, 1000, 0.25, false},
        {"just before the first look", 10, 1000, 0.2499, false},
        {"nothing done yet", 0, 1000, 0.3, true},
        {"all done", 1000, 1000, 5.0, false},
        {"more than all done", 1001, 1000, 5.0, false},
    };
    for (const auto& c : cases) {
        {
            ProgressLine line(terminal, true);
            ASSERT_TRUE(line.active());
            line.update(c.done, c.total, c.elapsed);
            const std::string text = progress_text(c.done, c.total, c.elapsed);
            EXPECT_EQ(drain(master), c.shown ? "\r" + text : "") << c.name;
        }
        drain(master);  // the erasure
    }
}

TEST(ProgressLine, RedrawsAndErasesOnATerminal) {
    PseudoTerminal pty;
    if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_NE(pty.terminal, nullptr) << "the terminal side cannot be opened";
    const int master = pty.master;
    std::FILE* const terminal = pty.terminal;

    const std::string first = progress_text(250, 1000, 2.0);
    {
        ProgressLine line(terminal, true);
        ASSERT_TRUE(line.active());
        line.update(10, 1000, 0.1);   // too early to judge
        line.update(999, 1000, 0.5);  // a run of about half a second: no line
        EXPECT_EQ(drain(master), "");
        line.update(250, 1000, 2.0);  // a run of 8 s: the line appears
        line.update(500, 1000, 4.0);
        line.clear();
        line.clear();  // once erased, nothing more
    }
    // The terminal turns "\n" handling on by default, but none is written.
    const std::string blank(first.size(), ' ');
    EXPECT_EQ(drain(master),
              "\r" + first + "\r" + progress_text(500, 1000, 4.0) + "\r" + blank + "\r");

    ProgressLine disabled(stdout, false);
    EXPECT_FALSE(disabled.active());
}

}  // namespace

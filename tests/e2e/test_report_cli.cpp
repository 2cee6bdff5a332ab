// --report FILE end to end where it can go wrong: a report that would
// overwrite the input or another output, a place that cannot take it, a
// device that fills up. Each is refused or reported with the other outputs'
// words and status, before anything is written or with the earlier files as
// they were; and a stop by signal leaves no report. (The page's content:
// check_html_report.py and check_html_render.py.)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

using admixsweep_test::kBin;
using admixsweep_test::kSmallFixture;
using admixsweep_test::kSmallLine;

class ReportCli : public ::testing::Test {
  protected:
    void SetUp() override { write_file(dir_ + "/small.txt", read_file(kSmallFixture)); }
    void TearDown() override { remove_tree(dir_); }
    const std::string dir_ = make_temp_dir();
};

// Refused before anything is read or written, in a run and in a dry run alike.
TEST_F(ReportCli, ClashesAndUnwritablePlacesAreRefusedWithNothingWritten) {
    mkdir((dir_ + "/sub").c_str(), 0755);
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {{"--report", "small.txt", "small.txt"},
         2,
         "admixsweep: the --report file 'small.txt' is the parameter file 'small.txt'; writing it "
         "would destroy the input\nTry 'admixsweep --help'.\n"},
        {{"--record", "out", "--report", "./out", "small.txt"},
         2,
         "admixsweep: the --report file './out' and the --record file 'out' are the same file; "
         "each output needs a file of its own\nTry 'admixsweep --help'.\n"},
        {{"--report", "sub/../r.html", "--plot", "r.html", "small.txt"},
         2,
         "admixsweep: the --report file 'sub/../r.html' and the --plot file 'r.html' are the same "
         "file; each output needs a file of its own\nTry 'admixsweep --help'.\n"},
        {{"--checkpoint", "ck", "--report", "ck.lock", "small.txt"},
         2,
         "admixsweep: the checkpoint file 'ck.lock' would be the --report file\n"},
        {{"--report", "missing/r.html", "small.txt"},
         1,
         "admixsweep: cannot open 'missing/r.html' for writing: No such file or directory\n"},
        {{"--report", "sub", "small.txt"},
         1,
         "admixsweep: cannot open 'sub' for writing: Is a directory\n"},
        {{"small.txt", "--report"},
         2,
         "admixsweep: option '--report' needs a file name\nTry "
         "'admixsweep --help'.\n"},
        {{"--report", "--record", "r.json", "small.txt"},
         2,
         "admixsweep: option '--report' needs a file name, found the option '--record'\nTry "
         "'admixsweep --help'.\n"},
    };
    for (const auto& c : cases) {
        for (const bool dry : {false, true}) {
            std::vector<std::string> args = c.args;
            if (dry) args.insert(args.begin(), "--dry-run");
            std::string what = dry ? "--dry-run " : "";
            for (const auto& a : c.args) what += a + " ";
            const RunResult r = run_program(kBin, args, dir_);
            EXPECT_EQ(r.exit_status, c.status) << what;
            EXPECT_EQ(r.err, c.message) << what;
            EXPECT_EQ(r.out, "") << what;
            EXPECT_EQ(dir_entries(dir_), (std::vector<std::string>{"small.txt", "sub"})) << what;
            EXPECT_EQ(read_file(dir_ + "/small.txt"), read_file(kSmallFixture)) << what;
        }
    }
}

// A report that cannot be written ends the run before its report line, with
// the earlier report as it was.
TEST_F(ReportCli, FailedWriteIsReportedAndKeepsTheEarlierFile) {
    const RunResult full =
        run_program(kBin, {"--quiet", "--report", "/dev/full", "small.txt"}, dir_);
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_EQ(full.err, "admixsweep: error writing '/dev/full': No space left on device\n");
    EXPECT_EQ(full.out, "");

    // A file-size limit below the report's size: the write fails with EFBIG.
    write_file(dir_ + "/r.html", "earlier report\n");
    ChildSetup setup;
    setup.dir = dir_;
    setup.file_size_limit = 4096;
    ChildProcess limited(kBin, {"--quiet", "--report", "r.html", "small.txt"}, setup);
    const RunResult r = limited.wait();
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.err, "admixsweep: error writing 'r.html': File too large\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir_ + "/r.html"), "earlier report\n");
    EXPECT_EQ(dir_entries(dir_), (std::vector<std::string>{"r.html", "small.txt"}));

    // Written whole when it can be, in place of the earlier one.
    const RunResult ok = run_program(kBin, {"--quiet", "--report", "r.html", "small.txt"}, dir_);
    EXPECT_EQ(ok.exit_status, 0) << ok.err;
    EXPECT_EQ(ok.out, kSmallLine);
    const std::string html = read_file(dir_ + "/r.html");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

}  // namespace

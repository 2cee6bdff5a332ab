// The user's files around a checkpoint: the checkpoint's files may not be an
// output, a file that is not a checkpoint is never read, replaced or removed
// (not even with --restart), a checkpoint in use by a live run is refused
// while one whose holder died is taken over, the checkpoint's directory is
// checked before the sweep, a resume that would need counts the checkpoint
// does not hold is refused; and the stops a user meets outside a terminal
// (SIGHUP of a dropped connection, SIGUSR1, a file-size limit) end the run in
// order. Runs that must be stopped sweep a grid no engine finishes in the
// test's time and are stopped on events (a file appearing), never on delays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

using admixsweep_test::kBin;
using admixsweep_test::kSmallFixture;
using admixsweep_test::kSmallLine;

const std::string kExamples = EXAMPLES_DIR;

// The example with 9 values of t and N, 200 of g and theta and 25 of h(1)
// and h(2): about 2 * 10^13 points, hours of work on any machine today.
std::string endless_grid() {
    const std::map<int, int> counts = {{2, 9}, {4, 200}, {6, 200}, {8, 9}, {30, 25}, {32, 25}};
    std::istringstream in(read_file(kExamples + "/parameter.txt"));
    std::string out, row;
    for (int line = 1; std::getline(in, row); ++line) {
        const auto it = counts.find(line);
        if (it != counts.end()) {
            std::istringstream fields(row);
            std::string low, high;
            fields >> low >> high;
            row = low + " " + high + " " + std::to_string(it->second);
        }
        out += row + "\n";
    }
    return out;
}

std::string host() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Waits until `ready` holds; false when it has not after a minute (the run
// being watched has failed or hangs).
bool wait_until(const std::function<bool()>& ready) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class CheckpointSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir + "/parameter.txt", read_file(kSmallFixture));
        write_file(dir + "/endless.txt", endless_grid());
        write_file(dir + "/b.tsv", "earlier table\n");
    }
    void TearDown() override { remove_tree(dir); }

    // Every file of the directory with its bytes (a directory as "<dir>").
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> all;
        for (const std::string& name : dir_entries(dir)) {
            struct stat info;
            lstat((dir + "/" + name).c_str(), &info);
            all[name] = S_ISREG(info.st_mode) ? read_file(dir + "/" + name) : "<not a file>";
        }
        return all;
    }
    RunResult run(const std::vector<std::string>& args) const {
        return run_program(kBin, args, dir);
    }
    // The endless grid with a checkpoint every 0.05 s, once its first
    // checkpoint is on disk.
    std::unique_ptr<ChildProcess> start_checkpointed_run() const {
        ChildSetup setup;
        setup.dir = dir;
        auto child = std::make_unique<ChildProcess>(
            kBin,
            std::vector<std::string>{"--quiet", "--threads", "1", "--checkpoint", "ck",
                                     "--checkpoint-every", "0.05", "endless.txt"},
            setup);
        EXPECT_TRUE(wait_until([&] { return exists(dir + "/ck"); })) << "no first checkpoint";
        return child;
    }
    // A checkpoint with every unit of the small grid done, by a run with
    // `outputs`, one of which is /dev/full: the sweep completes and its
    // result cannot be written, so the checkpoint stays.
    std::string complete_checkpoint(std::vector<std::string> outputs) const {
        outputs.insert(outputs.end(), {"--checkpoint", "ck", "parameter.txt"});
        const RunResult r = run(outputs);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
        return read_file(dir + "/ck");
    }

    const std::string dir = make_temp_dir();
};

// Each of the checkpoint's files against each output: refused with status
// 2 before anything is read or written, the earlier output kept.
TEST_F(CheckpointSafety, CheckpointFilesThatAreOutputsAreRefusedAndNothingIsWritten) {
    write_file(dir + "/out.tsv", "earlier maps\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--record", "ck"}, "the checkpoint file 'ck' would be the --record file"},
        {{"--maps", "ck.prev"}, "the checkpoint file 'ck.prev' would be the --maps file"},
        {{"--maps-plot", "./ck"}, "the checkpoint file 'ck' would be the --maps-plot file"},
        {{"--record", "ck.tmp"}, "the checkpoint file 'ck.tmp' would be the --record file"},
        {{"--breakdown", "ck.lock"}, "the checkpoint file 'ck.lock' would be the --breakdown file"},
        {{"--restart", "--plot", "ck"}, "the checkpoint file 'ck' would be the --plot file"},
    };
    const auto before = files();
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--checkpoint", "ck", "parameter.txt"});
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_status, 2) << c.message << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.message;
        EXPECT_EQ(r.err, std::string("admixsweep: ") + c.message + "\n");
        EXPECT_EQ(files(), before) << c.message;
    }
    // An existing output under the checkpoint's name: the clash, not a
    // reading of the output as a checkpoint.
    const RunResult r = run({"--checkpoint", "out.tsv", "--maps", "out.tsv", "parameter.txt"});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(r.err, "admixsweep: the checkpoint file 'out.tsv' would be the --maps file\n");
    EXPECT_EQ(files(), before);
}

// A file at FILE, FILE.prev, FILE.tmp or FILE.lock that the program did not
// write is not a checkpoint: refused with status 2 and left as it is, with
// or without --restart; a real checkpoint cut short is still one, and a
// FILE.tmp cut short by a crash is taken over.
TEST_F(CheckpointSafety, FileThatIsNotACheckpointIsNeverRemovedOrReplaced) {
    const std::string opening = "{\n\"format\": \"admixsweep checkpoint\",\n";
    const std::string not_mine =
        "' is not an admixsweep checkpoint; it is left as it is (choose another --checkpoint "
        "file)\n";
    const struct {
        const char* what;
        const char* name;
        std::string content;  // "<dir>": a directory
        bool restart;
        std::string err;
    } refused[] = {
        {"data", "ck", "data\n", false, "admixsweep: 'ck" + not_mine},
        {"data, --restart", "ck", "data\n", true, "admixsweep: 'ck" + not_mine},
        {"empty, --restart", "ck", "", true, "admixsweep: 'ck" + not_mine},
        {"cut inside the format line", "ck", opening.substr(0, 20), true,
         "admixsweep: 'ck" + not_mine},
        {"a directory", "ck", "<dir>", true, "admixsweep: 'ck" + not_mine},
        {"FILE.prev, --restart", "ck.prev", "data\n", true, "admixsweep: 'ck.prev" + not_mine},
        {"FILE.tmp, --restart", "ck.tmp", "data\n", true, "admixsweep: 'ck.tmp" + not_mine},
        {"FILE.lock", "ck.lock", "my notes\n", true,
         "admixsweep: 'ck.lock' is not the lock of an admixsweep checkpoint; it is left as it is "
         "(choose another --checkpoint file)\n"},
    };
    for (const auto& c : refused) {
        const std::string path = dir + "/" + c.name;
        if (c.content == "<dir>")
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        else
            write_file(path, c.content);
        const auto before = files();
        std::vector<std::string> args = {"--breakdown", "b.tsv", "--checkpoint", "ck",
                                         "parameter.txt"};
        if (c.restart) args.insert(args.begin(), "--restart");
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_status, 2) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(files(), before) << c.what;
        remove_tree(path);
    }

    // Begins as a checkpoint: one cut short, refused as such (status 1)
    // and discarded by --restart.
    write_file(dir + "/ck", opening + "\"format_version\": 3,\n");
    RunResult cut = run({"--checkpoint", "ck", "parameter.txt"});
    EXPECT_EQ(cut.exit_status, 1) << cut.err;
    EXPECT_EQ(cut.err,
              "ck: not resuming from this checkpoint: incomplete: it does not end in its checksum "
              "line (cut short?)\nadmixsweep: run with --restart to discard it and start afresh\n");
    RunResult restart = run({"--restart", "--checkpoint", "ck", "parameter.txt"});
    EXPECT_EQ(restart.exit_status, 0) << restart.err;
    EXPECT_EQ(restart.out, kSmallLine);
    EXPECT_FALSE(exists(dir + "/ck"));

    // What a crash may leave at FILE.tmp: the next run takes it over.
    for (const std::string& left : {std::string(), opening.substr(0, 9), opening + "\"form"}) {
        write_file(dir + "/ck.tmp", left);
        const RunResult r = run({"--checkpoint", "ck", "parameter.txt"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, kSmallLine);
        for (const char* name : {"ck", "ck.prev", "ck.tmp", "ck.lock"})
            EXPECT_FALSE(exists(dir + "/" + name)) << name << " after '" << left << "'";
    }
}

// The checkpoint's directory must take its files: a missing one is found
// before the sweep (status 1), not at the first save.
TEST_F(CheckpointSafety, CheckpointDirectoryIsCheckedBeforeTheSweep) {
    const auto before = files();
    const RunResult r = run({"--breakdown", "b.tsv", "--checkpoint", "no/ck", "--checkpoint-every",
                             "1000", "parameter.txt"});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "admixsweep: cannot open the checkpoint 'no/ck' for writing: No such file or "
              "directory\n");
    EXPECT_EQ(files(), before);
    if (geteuid() == 0) return;  // permissions do not stop root
    ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0555), 0);
    const RunResult ro = run({"--checkpoint", "ro/ck", "parameter.txt"});
    EXPECT_EQ(ro.exit_status, 1) << ro.err;
    EXPECT_EQ(ro.err,
              "admixsweep: cannot open the checkpoint 'ro/ck' for writing: Permission denied\n");
}

// One run at a time on a checkpoint: a second is refused with the first's
// pid and host, even with --restart, and changes nothing; once the first is
// killed (SIGKILL: no clean-up), the next run takes the lock and resumes.
TEST_F(CheckpointSafety, CheckpointInUseIsRefusedAndADeadHolderDoesNotBlock) {
    std::unique_ptr<ChildProcess> holder = start_checkpointed_run();
    const std::string lock = read_file(dir + "/ck.lock");
    long pid = 0;
    char held_by[256] = "";
    ASSERT_EQ(
        std::sscanf(lock.c_str(), "admixsweep checkpoint lock: pid %ld host %255s", &pid, held_by),
        2)
        << lock;
    EXPECT_EQ(held_by, host());
    for (const bool restart : {false, true}) {
        std::vector<std::string> args = {"--checkpoint", "ck", "endless.txt"};
        if (restart) args.insert(args.begin(), "--restart");
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "admixsweep: checkpoint 'ck' is in use by another run (pid " +
                             std::to_string(pid) + " on host " + host() + ")\n");
        EXPECT_TRUE(exists(dir + "/ck")) << "the holder's checkpoint removed";
        EXPECT_EQ(read_file(dir + "/ck.lock"), lock);
    }
    holder->send(SIGKILL);
    EXPECT_EQ(holder->wait().exit_status, 128 + SIGKILL);
    ASSERT_TRUE(exists(dir + "/ck.lock"));  // left by the killed holder

    const RunResult resumed = run({"--checkpoint", "ck", "--max-time", "0.001", "endless.txt"});
    EXPECT_EQ(resumed.exit_status, 3) << resumed.err;
    EXPECT_NE(resumed.err.find("admixsweep: resuming from 'ck': "), std::string::npos)
        << resumed.err;
    // An orderly end removes the lock it held.
    EXPECT_FALSE(exists(dir + "/ck.lock"));
}

// A dropped connection (SIGHUP) with --checkpoint: a clean stop, the
// progress up to the stop saved, status 3.
TEST_F(CheckpointSafety, HangUpStopsACheckpointedRunWithItsProgressSaved) {
    std::unique_ptr<ChildProcess> child = start_checkpointed_run();
    child->send(SIGHUP);
    const RunResult stop = child->wait();
    EXPECT_EQ(stop.exit_status, 3) << stop.err;
    long long done = -1, units = -1;
    ASSERT_EQ(
        std::sscanf(stop.err.c_str(),
                    "admixsweep: stopped by SIGHUP after %lld of %lld work units; ", &done, &units),
        2)
        << stop.err;
    EXPECT_NE(stop.err.find("progress saved in 'ck': run the same command again to go on\n"),
              std::string::npos);
    const RunResult resumed = run({"--checkpoint", "ck", "--max-time", "0.001", "endless.txt"});
    EXPECT_EQ(resumed.exit_status, 3) << resumed.err;
    EXPECT_NE(resumed.err.find("admixsweep: resuming from 'ck': " + std::to_string(done) + " of " +
                               std::to_string(units) + " work units done\n"),
              std::string::npos)
        << resumed.err;
}

// Without --checkpoint, SIGHUP and SIGUSR1 stop the run as SIGTERM does:
// the message, 128 + the signal, no temporary left, the earlier file kept.
TEST_F(CheckpointSafety, HangUpAndUser1StopARunInOrder) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    const auto before = files();
    for (const int signal : {SIGHUP, SIGUSR1}) {
        const std::string name = signal == SIGHUP ? "SIGHUP" : "SIGUSR1";
        // The record goes straight into the FIFO, opened once the stop
        // handlers are in place: a writer on the FIFO is the event.
        const int reader = open((dir + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ChildSetup setup;
        setup.dir = dir;
        ChildProcess child(
            kBin, {"--threads", "1", "--record", "fifo", "--breakdown", "b.tsv", "endless.txt"},
            setup);
        char byte;
        ASSERT_TRUE(wait_until([&] { return read(reader, &byte, 1) < 0 && errno == EAGAIN; }))
            << name;
        child.send(signal);
        const RunResult r = child.wait();
        close(reader);
        EXPECT_EQ(r.exit_status, 128 + signal) << name << ": " << r.err;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "admixsweep: interrupted by " + name + "; no result written\n");
        EXPECT_EQ(files(), before) << name;
    }
}

// A run started under nohup (SIGHUP ignored) keeps ignoring the hang-up,
// and still stops on SIGTERM.
TEST_F(CheckpointSafety, HangUpIgnoredByTheParentStaysIgnored) {
    ChildSetup setup;
    setup.dir = dir;
    ChildProcess child("/bin/sh",
                       {"-c", "trap '' HUP; exec \"$0\" \"$@\"", kBin, "--threads", "1",
                        "--checkpoint", "ck", "--checkpoint-every", "0.05", "endless.txt"},
                       setup);
    ASSERT_TRUE(wait_until([&] { return exists(dir + "/ck"); })) << "no first checkpoint";
    long pid = 0;
    ASSERT_EQ(std::sscanf(read_file(dir + "/ck.lock").c_str(),
                          "admixsweep checkpoint lock: pid %ld", &pid),
              1);
    // The dispositions as the kernel holds them (a signal ignored is
    // dropped when sent, so the SIGHUP below cannot race the SIGTERM).
    const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    const auto mask = [&](const char* field) {
        const std::size_t at = status.find(field);
        return at == std::string::npos ? 0 : std::stoull(status.substr(at + 8), nullptr, 16);
    };
    if (!status.empty()) {
        EXPECT_TRUE(mask("SigIgn:\t") & (1ull << (SIGHUP - 1))) << status;
        EXPECT_TRUE(mask("SigCgt:\t") & (1ull << (SIGTERM - 1))) << status;
    }
    child.send(SIGHUP);
    child.send(SIGTERM);
    const RunResult r = child.wait();
    EXPECT_EQ(r.exit_status, 3) << r.err;
    EXPECT_EQ(r.err.rfind("admixsweep: stopped by SIGTERM after ", 0), 0) << r.err;
}

// Under a file-size limit set by the shell (SIGXFSZ at its default, which
// kills), the write fails and is reported; the earlier file stays.
TEST_F(CheckpointSafety, FileSizeLimitIsAReportedWriteError) {
    const auto before = files();
    const RunResult r = run_program(
        "/bin/sh",
        {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", kBin, "--breakdown", "b.tsv", "parameter.txt"},
        dir);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "admixsweep: error writing 'b.tsv': File too large\n");
    EXPECT_EQ(files(), before);
}

// A resumed run must find in the checkpoint every count it writes: maps
// added to a resumed breakdown run, or to a run that tallied nothing, are
// refused (status 1), the checkpoint and the outputs left as they were.
TEST_F(CheckpointSafety, ResumeAskingForMapsTheCheckpointDidNotCountIsRefused) {
    const struct {
        const char* what;
        std::vector<std::string> checkpointed, args;
        const char* mismatch;
    } cases[] = {
        {"maps added to a breakdown run",
         {"--breakdown", "/dev/full"},
         {"--breakdown", "b.tsv", "--maps", "m.tsv", "--map", "p1:q1"},
         "written by a run with the maps none; this run's are p1:q1"},
        {"maps instead of the breakdown",
         {"--breakdown", "/dev/full"},
         {"--maps", "m.tsv", "--map", "t:N"},
         "written by a run with the maps none; this run's are t:N"},
        {"maps added to a run without a breakdown",
         {"--record", "/dev/full"},
         {"--record", "r.json", "--maps", "m.tsv", "--map", "t:N"},
         "written by a run without --breakdown or --plot; this run tallies the breakdown"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(complete_checkpoint(c.checkpointed), "") << c.what;
        const auto before = files();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--checkpoint", "ck", "parameter.txt"});
        const std::string refusal = std::string("ck: not resuming from this checkpoint: ") +
                                    c.mismatch +
                                    "\nadmixsweep: run with --restart to discard it and start "
                                    "afresh\n";
        // A dry run refuses it as the run does, and touches nothing either.
        std::vector<std::string> dry = args;
        dry.insert(dry.begin(), "--dry-run");
        const RunResult d = run(dry);
        EXPECT_EQ(d.exit_status, 1) << c.what << " (dry run): " << d.err;
        EXPECT_EQ(d.out, "") << c.what;
        EXPECT_EQ(d.err, refusal) << c.what;
        EXPECT_EQ(files(), before) << c.what;
        const RunResult r = run(args);
        EXPECT_EQ(r.exit_status, 1) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, refusal) << c.what;
        EXPECT_EQ(files(), before) << c.what;
        std::remove((dir + "/ck").c_str());
    }
    // The checkpoint of the run itself: a dry run accepts it and leaves it.
    const std::string own = complete_checkpoint({"--breakdown", "/dev/full"});
    const RunResult d =
        run({"--dry-run", "--breakdown", "b.tsv", "--checkpoint", "ck", "parameter.txt"});
    EXPECT_EQ(d.exit_status, 0) << d.err;
    EXPECT_EQ(read_file(dir + "/ck"), own);
}

}  // namespace

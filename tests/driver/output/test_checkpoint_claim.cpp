// What a run checks before it touches a checkpoint: the lock (one holder at a
// time, a dead holder's file taken over, a directory that cannot take the
// checkpoint found at once, a user's file left alone), and the files at
// FILE, FILE.prev and FILE.tmp that are not this program's checkpoints.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "driver/output/checkpoint_file.h"
#include "driver/output/checkpoint_lock.h"
#include "driver/output/checkpoint_store.h"
#include "support/run_program.h"

namespace {

using admixsweep::CheckpointLock;
using Outcome = admixsweep::CheckpointLock::Outcome;

std::string host() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

TEST(CheckpointLock, OneHolderAtATimeAndTheFileGoesWithTheLock) {
    const std::string d = make_temp_dir();
    const std::string ck = d + "/ck";
    std::string error;
    {
        CheckpointLock first;
        ASSERT_EQ(first.acquire(ck, error), Outcome::kHeld) << error;
        const std::string line = "admixsweep checkpoint lock: pid " + std::to_string(getpid()) +
                                 " host " + host() + "\n";
        EXPECT_EQ(read_file(d + "/ck.lock"), line);
        // flock locks belong to the open file: a second open conflicts,
        // in this process as in another.
        CheckpointLock second;
        EXPECT_EQ(second.acquire(ck, error), Outcome::kInUse);
        EXPECT_EQ(error, "checkpoint '" + ck + "' is in use by another run (pid " +
                             std::to_string(getpid()) + " on host " + host() + ")");
        EXPECT_EQ(read_file(d + "/ck.lock"), line);
        first.release();
        EXPECT_FALSE(exists(d + "/ck.lock"));
        EXPECT_EQ(second.acquire(ck, error), Outcome::kHeld) << error;
    }
    // Released when it goes.
    EXPECT_FALSE(exists(d + "/ck.lock"));
    remove_tree(d);
}

TEST(CheckpointLock, DeadHoldersFileIsTakenOverAndAUsersFileIsNot) {
    const std::string d = make_temp_dir();
    const std::string ck = d + "/ck";
    std::string error;
    // A holder killed before it wrote its line, or after.
    for (const std::string left : {"", "admixsweep checkpoint lock: pid 99999999 host gone\n"}) {
        write_file(d + "/ck.lock", left);
        CheckpointLock lock;
        EXPECT_EQ(lock.acquire(ck, error), Outcome::kHeld) << error;
        EXPECT_EQ(
            read_file(d + "/ck.lock")
                .rfind("admixsweep checkpoint lock: pid " + std::to_string(getpid()) + " ", 0),
            0u);
    }
    write_file(d + "/ck.lock", "my notes\n");
    CheckpointLock lock;
    EXPECT_EQ(lock.acquire(ck, error), Outcome::kForeign);
    EXPECT_EQ(error, "'" + ck +
                         ".lock' is not the lock of an admixsweep checkpoint; it is left as it is "
                         "(choose another --checkpoint file)");
    lock.release();
    EXPECT_EQ(read_file(d + "/ck.lock"), "my notes\n");
    remove_tree(d);
}

TEST(CheckpointLock, DirectoryThatCannotTakeTheCheckpointIsAnError) {
    const std::string d = make_temp_dir();
    std::string error;
    CheckpointLock lock;
    EXPECT_EQ(lock.acquire(d + "/no/ck", error), Outcome::kError);
    EXPECT_EQ(error, "cannot open the checkpoint '" + d +
                         "/no/ck' for writing: No such file or directory");
    if (geteuid() != 0) {
        // The lock file of a killed run is there, but no new file can be.
        ASSERT_EQ(mkdir((d + "/ro").c_str(), 0755), 0);
        write_file(d + "/ro/ck.lock", "");
        ASSERT_EQ(chmod((d + "/ro").c_str(), 0555), 0);
        EXPECT_EQ(lock.acquire(d + "/ro/ck", error), Outcome::kError);
        EXPECT_EQ(error,
                  "cannot open the checkpoint '" + d + "/ro/ck' for writing: Permission denied");
        chmod((d + "/ro").c_str(), 0755);
    }
    remove_tree(d);
}

// Whatever the program writes at FILE begins as checkpoint_opening() says.
TEST(ForeignCheckpointFile, OnlyTheProgramsOwnFilesPass) {
    const std::string d = make_temp_dir();
    const std::string ck = d + "/ck";
    admixsweep::RunIdentity id;
    id.program = "admixsweep";
    id.version = "1";
    id.critical = {{3.8414, std::nan("")}, {6.6345, std::nan("")}};
    const std::string real =
        admixsweep::checkpoint_text(id, admixsweep::CheckpointState(), nullptr);
    const std::string opening = admixsweep::checkpoint_opening();
    ASSERT_EQ(real.rfind(opening, 0), 0u) << real;
    const struct {
        const char* what;
        const char* name;  // under d
        std::string content;
        bool foreign;
    } cases[] = {
        {"a checkpoint", "ck", real, false},
        {"a checkpoint cut short", "ck", real.substr(0, opening.size() + 1), false},
        {"cut inside the format line", "ck", opening.substr(0, opening.size() - 1), true},
        {"empty", "ck", "", true},
        {"another program's JSON", "ck", "{\n\"format\": \"other\",\n}\n", true},
        {"FILE.prev, a checkpoint", "ck.prev", real, false},
        {"FILE.prev, text", "ck.prev", "data\n", true},
        {"FILE.tmp, empty", "ck.tmp", "", false},
        {"FILE.tmp, cut in its first line", "ck.tmp", "{", false},
        {"FILE.tmp, text", "ck.tmp", "data\n", true},
    };
    std::string error;
    EXPECT_EQ(admixsweep::foreign_checkpoint_file(ck, error), "") << "no files at all";
    for (const auto& c : cases) {
        const std::string path = d + "/" + c.name;
        write_file(path, c.content);
        EXPECT_EQ(admixsweep::foreign_checkpoint_file(ck, error), c.foreign ? path : "") << c.what;
        EXPECT_EQ(error, "") << c.what;
        EXPECT_EQ(read_file(path), c.content) << c.what;
        std::remove(path.c_str());
    }
    // Neither a directory nor a link to nowhere is a checkpoint.
    ASSERT_EQ(mkdir(ck.c_str(), 0755), 0);
    EXPECT_EQ(admixsweep::foreign_checkpoint_file(ck, error), ck);
    rmdir(ck.c_str());
    ASSERT_EQ(symlink("nowhere", (ck + ".prev").c_str()), 0);
    EXPECT_EQ(admixsweep::foreign_checkpoint_file(ck, error), ck + ".prev");
    remove_tree(d);
}

}  // namespace

// OutputFile: the target keeps its earlier bytes until commit() replaces them
// whole; every other way out removes the temporary; devices are written
// directly; links are followed; the permission bits stay. Each test runs with
// unnamed temporaries and with the named ones of file systems without them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/output/output_file.h"
#include "driver/output/unnamed_file.h"
#include "support/run_program.h"

namespace {

using admixsweep::OutputFile;

// Each test's scratch directory, removed at its end; the parameter says
// whether unnamed temporaries are used.
class OutputFileTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { admixsweep::set_unnamed_files_enabled(unnamed()); }
    void TearDown() override {
        admixsweep::set_unnamed_files_enabled(true);
        remove_tree(dir);
    }
    bool unnamed() const { return GetParam(); }
    const std::string dir = make_temp_dir();
};

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputFileTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Unnamed" : "Named";
                         });

TEST_P(OutputFileTest, TargetKeepsItsBytesUntilTheCommitReplacesThem) {
    const std::string target = dir + "/b.tsv";
    write_file(target, "earlier\n");
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(target, error)) << error;
    std::fputs("new content\n", out.stream());
    std::fflush(out.stream());
    EXPECT_EQ(read_file(target), "earlier\n");
    const std::vector<std::string> names = dir_entries(dir);
    if (unnamed()) {
        // No name but the target's while the new content is written.
        EXPECT_EQ(names, std::vector<std::string>{"b.tsv"});
        EXPECT_EQ(out.temporary(), "");
    } else {
        // The temporary sits beside the target and says what it belongs to.
        ASSERT_EQ(names.size(), 2u);
        const std::string temporary = names[0];  // a leading point sorts first
        EXPECT_EQ(temporary.rfind(".b.tsv.admixsweep-", 0), 0u) << temporary;
        EXPECT_EQ(out.temporary(), dir + "/" + temporary);
    }

    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_EQ(read_file(target), "new content\n");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"b.tsv"});
}

// A process killed while it writes (SIGKILL runs no clean-up) leaves the
// earlier file, a new one not made, and with unnamed temporaries no other
// name; the named temporaries are left behind.
TEST_P(OutputFileTest, KilledWriterLeavesNoNameBehindWithUnnamedTemporaries) {
    write_file(dir + "/kept.tsv", "earlier\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OutputFile kept, fresh;
        std::string error;
        if (!kept.open(dir + "/kept.tsv", error) || !fresh.open(dir + "/new.tsv", error)) _exit(1);
        std::fputs("partial", kept.stream());
        std::fputs("partial", fresh.stream());
        std::fflush(kept.stream());
        std::fflush(fresh.stream());
        if (write(ready[1], "x", 1) != 1) _exit(1);
        for (;;) pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);  // both files open and written to
    ::close(ready[0]);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read_file(dir + "/kept.tsv"), "earlier\n");
    const std::vector<std::string> names = dir_entries(dir);
    if (unnamed()) {
        EXPECT_EQ(names, std::vector<std::string>{"kept.tsv"});
    } else {
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0].rfind(".kept.tsv.admixsweep-", 0), 0u) << names[0];
        EXPECT_EQ(names[1].rfind(".new.tsv.admixsweep-", 0), 0u) << names[1];
    }
}

TEST_P(OutputFileTest, EveryWayBesidesCommitLeavesTheEarlierFile) {
    const struct {
        const char* name;
        int ending;  // 0: discard(), 1: destructor, 2: commit with a write error, 3: close() fails
    } cases[] = {{"discard", 0}, {"destroyed", 1}, {"write error", 2}, {"failed close", 3}};
    for (const auto& c : cases) {
        const std::string target = dir + "/" + c.name + ".svg";
        write_file(target, "earlier\n");
        {
            OutputFile out;
            std::string error;
            ASSERT_TRUE(out.open(target, error)) << error;
            std::fputs("partial", out.stream());
            if (c.ending == 0) out.discard();
            if (c.ending == 2) {
                EXPECT_FALSE(out.commit(error, ENOSPC)) << c.name;
                EXPECT_EQ(error, "error writing '" + target + "': No space left on device");
            }
            if (c.ending == 3) {
                // A close that fails (the descriptor is gone) must not rename.
                ::close(fileno(out.stream()));
                EXPECT_FALSE(out.commit(error)) << c.name;
                EXPECT_EQ(error, "error writing '" + target + "': Bad file descriptor");
            }
        }
        EXPECT_EQ(read_file(target), "earlier\n") << c.name;
        EXPECT_EQ(dir_entries(dir), std::vector<std::string>{std::string(c.name) + ".svg"})
            << c.name;
        std::remove(target.c_str());
    }
}

// A target that became a directory while the file was written cannot be
// replaced: the error says so, and no name made for the file stays.
TEST_P(OutputFileTest, FailedReplaceLeavesNoTemporary) {
    const std::string target = dir + "/t.tsv";
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(target, error)) << error;
    std::fputs("new\n", out.stream());
    ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    write_file(target + "/inside", "x");
    EXPECT_FALSE(out.commit(error));
    EXPECT_EQ(error, "cannot replace '" + target + "': Is a directory");
    EXPECT_FALSE(out.pending());
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"t.tsv"});
}

TEST_P(OutputFileTest, NewFileGetsTheUmaskModeAndAReplacedOneKeepsItsBits) {
    const mode_t mask = umask(027);
    std::string error;
    {
        OutputFile out;
        ASSERT_TRUE(out.open(dir + "/new.tsv", error)) << error;
        ASSERT_TRUE(out.commit(error)) << error;
    }
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat((dir + "/new.tsv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    write_file(dir + "/kept.tsv", "earlier\n");
    ASSERT_EQ(chmod((dir + "/kept.tsv").c_str(), 0604), 0);
    OutputFile out;
    ASSERT_TRUE(out.open(dir + "/kept.tsv", error)) << error;
    ASSERT_TRUE(out.commit(error)) << error;
    ASSERT_EQ(stat((dir + "/kept.tsv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_P(OutputFileTest, SymbolicLinkStaysAndTheFileItNamesIsReplaced) {
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    write_file(dir + "/real/b.tsv", "earlier\n");
    ASSERT_EQ(symlink("real/b.tsv", (dir + "/link.tsv").c_str()), 0);
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(dir + "/link.tsv", error)) << error;
    std::fputs("new\n", out.stream());
    ASSERT_TRUE(out.commit(error)) << error;
    struct stat info;
    ASSERT_EQ(lstat((dir + "/link.tsv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(dir + "/real/b.tsv"), "new\n");
    EXPECT_EQ(dir_entries(dir + "/real"), std::vector<std::string>{"b.tsv"});
}

TEST_P(OutputFileTest, DevicesAreWrittenDirectly) {
    std::string error;
    OutputFile null_device;
    ASSERT_TRUE(null_device.open("/dev/null", error)) << error;
    EXPECT_EQ(null_device.temporary(), "");
    std::fputs("anything", null_device.stream());
    EXPECT_TRUE(null_device.commit(error)) << error;

    OutputFile full;
    ASSERT_TRUE(full.open("/dev/full", error)) << error;
    std::fputs("anything", full.stream());
    EXPECT_FALSE(full.commit(error));
    EXPECT_EQ(error, "error writing '/dev/full': No space left on device");
}

TEST_P(OutputFileTest, PathsThatCannotBeOpenedCreateNothing) {
    const struct {
        std::string target;
        std::string error;
    } cases[] = {
        {dir, "cannot open '" + dir + "' for writing: Is a directory"},
        {dir + "/no/b.tsv",
         "cannot open '" + dir + "/no/b.tsv' for writing: No such file or directory"},
    };
    for (const auto& c : cases) {
        OutputFile out;
        std::string error;
        EXPECT_FALSE(out.open(c.target, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out.stream(), nullptr);
    }
    EXPECT_TRUE(dir_entries(dir).empty());
}

}  // namespace

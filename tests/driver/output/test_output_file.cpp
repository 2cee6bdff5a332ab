// OutputFile: the target keeps its earlier bytes until commit() replaces them
// whole; every other way out removes the temporary; devices are written
// directly; links are followed; the permission bits stay.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/output/output_file.h"
#include "support/run_program.h"

namespace {

using admixsweep::OutputFile;

// Each test's scratch directory, removed at its end.
class OutputFileTest : public ::testing::Test {
  protected:
    // GoogleTest runs TearDown() after a failed ASSERT_ too, so a test that returns early still
    // has its directory removed.
    void TearDown() override { remove_tree(dir); }
    // GoogleTest builds a new fixture object for each test, so this initializer gives each one an
    // empty directory of its own. The tests that compare the full listing of dir depend on that.
    const std::string dir = make_temp_dir();
};

// Follows one successful replacement from open() through commit(), looking at the directory before
// and after the commit.
TEST_F(OutputFileTest, TargetKeepsItsBytesUntilTheCommitReplacesThem) {
    const std::string target = dir + "/b.tsv";
    write_file(target, "earlier\n");
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(target, error)) << error;
    std::fputs("new content\n", out.stream());
    // Without the flush the new bytes could still sit in the stream's buffer, and the next check
    // would pass even if the stream wrote straight into the target.
    std::fflush(out.stream());
    EXPECT_EQ(read_file(target), "earlier\n");
    // The temporary sits beside the target and says what it belongs to.
    const std::vector<std::string> names = dir_entries(dir);
    // Fatal on a mismatch, because names[0] is read next. The two entries are the target and its
    // temporary.
    ASSERT_EQ(names.size(), 2u);
    const std::string temporary = names[0];  // a leading point sorts first
    // rfind with start position 0 can match only at the front, so a result of 0 means that the
    // name begins with this prefix. What follows the prefix is left open.
    EXPECT_EQ(temporary.rfind(".b.tsv.admixsweep-", 0), 0u) << temporary;
    EXPECT_EQ(out.temporary(), dir + "/" + temporary);

    ASSERT_TRUE(out.commit(error)) << error;
    EXPECT_EQ(read_file(target), "new content\n");
    // A single entry shows that the commit left no temporary beside the target.
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"b.tsv"});
}

TEST_F(OutputFileTest, EveryWayBesidesCommitLeavesTheEarlierFile) {
    // The name serves twice, as the failure label and as the target's file name, so the third case
    // writes to "write error.svg".
    const struct {
        const char* name;
        int ending;  // 0: discard(), 1: destructor, 2: commit with a write error, 3: close() fails
    } cases[] = {{"discard", 0}, {"destroyed", 1}, {"write error", 2}, {"failed close", 3}};
    for (const auto& c : cases) {
        const std::string target = dir + "/" + c.name + ".svg";
        write_file(target, "earlier\n");
        {
            // The object lives in an inner block so that its destructor has run before the
            // directory is examined. Case 1 does nothing else after writing and so tests the
            // destructor alone.
            OutputFile out;
            std::string error;
            ASSERT_TRUE(out.open(target, error)) << error;
            std::fputs("partial", out.stream());
            if (c.ending == 0) out.discard();
            if (c.ending == 2) {
                // The stream itself is healthy here. The caller passes in the errno of an earlier
                // write failure, and that alone must make commit() refuse and report the error's
                // text.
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
        // Clears the directory for the next case, whose listing must hold nothing but its own
        // target.
        std::remove(target.c_str());
    }
}

TEST_F(OutputFileTest, NewFileGetsTheUmaskModeAndAReplacedOneKeepsItsBits) {
    // A new file asks for 0666, and a umask of 027 takes away group write and all access for
    // others, which leaves 0640.
    const mode_t mask = umask(027);
    std::string error;
    {
        OutputFile out;
        ASSERT_TRUE(out.open(dir + "/new.tsv", error)) << error;
        ASSERT_TRUE(out.commit(error)) << error;
    }
    // The umask belongs to the whole process, so the old one is put back before the second half of
    // the test.
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat((dir + "/new.tsv").c_str(), &info), 0);
    // Masking with 07777 drops the file type, which st_mode holds in its higher bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    write_file(dir + "/kept.tsv", "earlier\n");
    // 0604 is neither the 0644 nor the 0640 that a new file gets under umask 022 or 027, so
    // finding it after the commit means that the bits were carried over.
    ASSERT_EQ(chmod((dir + "/kept.tsv").c_str(), 0604), 0);
    OutputFile out;
    ASSERT_TRUE(out.open(dir + "/kept.tsv", error)) << error;
    ASSERT_TRUE(out.commit(error)) << error;
    ASSERT_EQ(stat((dir + "/kept.tsv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(OutputFileTest, SymbolicLinkStaysAndTheFileItNamesIsReplaced) {
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    write_file(dir + "/real/b.tsv", "earlier\n");
    // The link's text is relative and resolves against the directory holding the link, not against
    // the working directory of the test.
    ASSERT_EQ(symlink("real/b.tsv", (dir + "/link.tsv").c_str()), 0);
    OutputFile out;
    std::string error;
    ASSERT_TRUE(out.open(dir + "/link.tsv", error)) << error;
    std::fputs("new\n", out.stream());
    ASSERT_TRUE(out.commit(error)) << error;
    struct stat info;
    // lstat looks at the link itself. stat would follow it and could not tell a kept link from a
    // regular file put in its place.
    ASSERT_EQ(lstat((dir + "/link.tsv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(dir + "/real/b.tsv"), "new\n");
    EXPECT_EQ(dir_entries(dir + "/real"), std::vector<std::string>{"b.tsv"});
}

TEST_F(OutputFileTest, DevicesAreWrittenDirectly) {
    std::string error;
    OutputFile null_device;
    ASSERT_TRUE(null_device.open("/dev/null", error)) << error;
    // An empty name means that there is no temporary. Renaming one onto a device path would
    // replace the device node with a regular file.
    EXPECT_EQ(null_device.temporary(), "");
    std::fputs("anything", null_device.stream());
    EXPECT_TRUE(null_device.commit(error)) << error;

    OutputFile full;
    ASSERT_TRUE(full.open("/dev/full", error)) << error;
    std::fputs("anything", full.stream());
    // The result of fputs is ignored above, so commit() is where the caller has to learn that the
    // device took nothing.
    EXPECT_FALSE(full.commit(error));
    EXPECT_EQ(error, "error writing '/dev/full': No space left on device");
}

TEST_F(OutputFileTest, PathsThatCannotBeOpenedCreateNothing) {
    // The first target is an existing directory, the second lies in a directory that does not
    // exist. The expected texts quote the path as it was passed in.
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
    // dir started empty, so this rules out both a leftover temporary and a newly made "no"
    // directory.
    EXPECT_TRUE(dir_entries(dir).empty());
}

}  // namespace

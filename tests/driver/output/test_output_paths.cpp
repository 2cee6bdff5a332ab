// output_clash: an output on the parameter file, or two outputs on one file,
// however the paths are spelled; and the paths that do not clash.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/output/output_paths.h"
#include "support/run_program.h"

namespace {

using admixsweep::NamedOutput;
using admixsweep::output_clash;

TEST(OutputClash, SameFileByAnySpellingAndDifferentFiles) {
    const std::string d = make_temp_dir();
    write_file(d + "/p.txt", "parameters\n");
    write_file(d + "/b.tsv", "earlier\n");
    // A relative link target is resolved from the link's own directory, so "p.txt" means the file
    // beside it.
    ASSERT_EQ(symlink("p.txt", (d + "/link.txt").c_str()), 0);
    // A hard link is a second name for the same inode. Resolving the path leaves it looking
    // different, so only the file's identity shows the clash.
    ASSERT_EQ(link((d + "/p.txt").c_str(), (d + "/hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("b.tsv", (d + "/b-link.tsv").c_str()), 0);
    // This directory has to exist for the "sub/.." spellings below to resolve.
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
    const std::string p = d + "/p.txt";
    // Existing files can be compared by identity, but new.svg does not exist yet, so its two
    // spellings must be matched by directory and name. Equal paths are still no clash when both
    // outputs go to /dev/null, when the input is missing or when the directory is missing. An
    // empty path stands for an output that was not asked for.
    const struct {
        const char* name;
        std::string input;
        std::string breakdown, plot;
        bool clash;
    } cases[] = {
        {"output is the input", p, p, "", true},
        {"input spelled with ./", d + "/./p.txt", p, "", true},
        {"output through a parent and back", p, d + "/sub/../p.txt", "", true},
        {"output a symbolic link to the input", p, "", d + "/link.txt", true},
        {"output a hard link of the input", p, d + "/hard.txt", "", true},
        {"two outputs on one existing file", p, d + "/b.tsv", d + "/b-link.tsv", true},
        {"two outputs on one new file", p, d + "/new.svg", d + "/sub/../new.svg", true},
        {"different new files", p, d + "/new.tsv", d + "/new.svg", false},
        {"same name, other directory", p, d + "/new.tsv", d + "/sub/new.tsv", false},
        {"existing and new file", p, d + "/b.tsv", d + "/new.tsv", false},
        {"both on /dev/null", p, "/dev/null", "/dev/null", false},
        {"missing input", d + "/none.txt", d + "/none.txt", "", false},
        {"missing directory", p, d + "/no/x.tsv", d + "/no/x.tsv", false},
        {"no outputs", p, "", "", false},
    };
    for (const auto& c : cases) {
        // Both outputs are passed even when their path is empty, so output_clash itself has to
        // skip the empty ones; otherwise "no outputs" would clash with itself.
        const std::string clash =
            output_clash(c.input, {{"--breakdown file", c.breakdown}, {"--plot file", c.plot}})
                .message;
        // Only the presence of a message is compared here; its wording is checked in the tests
        // below.
        EXPECT_EQ(!clash.empty(), c.clash) << c.name << ": " << clash;
    }
    remove_tree(d);
}

TEST(OutputClash, MessageNamesBothPathsAndWhatTheyAre) {
    const std::string d = make_temp_dir();
    write_file(d + "/p.txt", "parameters\n");
    // The message quotes paths as they were given: the "/./" stays in the output's path though the
    // comparison sees through it.
    EXPECT_EQ(output_clash(d + "/p.txt", {{"--breakdown file", d + "/./p.txt"}}).message,
              "the --breakdown file '" + d + "/./p.txt' is the parameter file '" + d +
                  "/p.txt'; writing it would destroy the input");
    // Of two clashing outputs the later in the list is named first, then the one it collides with.
    // The file x.tsv is never created, so this is also a clash between new files.
    EXPECT_EQ(output_clash(d + "/p.txt",
                           {{"--breakdown file", d + "/x.tsv"}, {"--plot file", d + "/x.tsv"}})
                  .message,
              "the --plot file '" + d + "/x.tsv' and the --breakdown file '" + d +
                  "/x.tsv' are the same file; each output needs a file of its own");
    remove_tree(d);
}

// The checkpoint's files are replaced and removed: a clash with one of them
// is told from its side, and flagged as such.
TEST(OutputClash, CheckpointFilesAreNamedFromTheirSide) {
    const std::string d = make_temp_dir();
    const std::string p = d + "/p.txt", ck = d + "/ck";
    write_file(p, "parameters\n");
    // Shared by several cases and never created on disk, so clashes with it are found from the
    // path alone.
    const NamedOutput record{"--record file", d + "/r.json"};
    // The third member of an output marks it as a checkpoint file. The checkpoint is named first
    // whichever side of the list it is on. In "outputs clash before the checkpoint does" the
    // checkpoint also sits on the input, but the --plot and --record clash comes earlier in the
    // list and is the one reported, so the flag stays false.
    const struct {
        const char* name;
        std::vector<NamedOutput> outputs;
        std::string message;
        bool checkpoint;
    } cases[] = {
        {"checkpoint on the input",
         {record, {"checkpoint file", p, true}},
         "the checkpoint file '" + p + "' would be the parameter file",
         true},
        {"checkpoint on an output before it",
         {record, {"checkpoint file", d + "/./r.json", true}},
         "the checkpoint file '" + d + "/./r.json' would be the --record file",
         true},
        {"output after the checkpoint",
         {{"checkpoint file", ck, true}, {"--maps file", ck}},
         "the checkpoint file '" + ck + "' would be the --maps file",
         true},
        {"two checkpoint files",
         {{"checkpoint file", ck, true}, {"checkpoint file", d + "/sub/../ck", true}},
         "the checkpoint file '" + d + "/sub/../ck' would be the checkpoint file '" + ck + "'",
         true},
        {"outputs clash before the checkpoint does",
         {record, {"--plot file", record.path}, {"checkpoint file", p, true}},
         "the --plot file '" + record.path + "' and the --record file '" + record.path +
             "' are the same file; each output needs a file of its own",
         false},
        {"no clash", {record, {"checkpoint file", ck, true}}, "", false},
    };
    // The table holds only strings, so the directory is needed only from here on, when
    // output_clash resolves "sub/../ck".
    ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
    for (const auto& c : cases) {
        const admixsweep::OutputClash clash = output_clash(p, c.outputs);
        EXPECT_EQ(clash.message, c.message) << c.name;
        EXPECT_EQ(clash.checkpoint, c.checkpoint) << c.name;
    }
    remove_tree(d);
}

}  // namespace

// The output registry as the clash check and --help use it: every output
// file clashes with the parameter file, with every other output and with
// every file of the checkpoint, and the help names every output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/output/output_paths.h"
#include "driver/programs/cli.h"
#include "driver/programs/output_registry.h"
#include "support/run_program.h"

namespace {

using admixsweep::Options;
using admixsweep::output_rows;
using admixsweep::OutputRow;

// Runs the clash check on Options filled in by hand and compares its whole message, then searches
// the help text for each registered option. Both tests walk output_rows(), so a new output is
// covered as soon as it has a row. The row's member pointer sets the path, and its wording goes
// into the expected message through quoted().
std::string clash(const std::string& input, const Options& options) {
    return admixsweep::output_clash(input, admixsweep::run_outputs(options)).message;
}

std::string quoted(const OutputRow& row, const std::string& path) {
    return std::string("the ") + row.what + " '" + path + "'";
}

// The inner loop stops below i, so each pair of outputs is tried once. A failed expectation does
// not end the test, so the temporary directory is still removed.
TEST(OutputRegistry, EveryOutputClashesWithTheInputAnotherOutputAndTheCheckpoint) {
    const std::string d = make_temp_dir();
    const std::string input = d + "/p.txt";
    write_file(input, "parameters\n");
    const std::vector<OutputRow>& rows = output_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Options on_input;
        on_input.*rows[i].path = input;
        EXPECT_EQ(clash(input, on_input), quoted(rows[i], input) + " is the parameter file '" +
                                              input + "'; writing it would destroy the input");
        // Named later first, whatever the order on the command line.
        for (std::size_t j = 0; j < i; ++j) {
            // The two spellings differ as text but lead to the same place, so comparing the
            // strings would miss the clash. Nothing has been written there, so it must be found
            // without an existing file. The message quotes each path as it was given.
            Options two;
            two.*rows[i].path = d + "/out";
            two.*rows[j].path = d + "/./out";
            EXPECT_EQ(clash(input, two), quoted(rows[i], d + "/out") + " and " +
                                             quoted(rows[j], d + "/./out") +
                                             " are the same file; each output needs a file of "
                                             "its own");
        }
        // The empty suffix is the checkpoint file itself; the others are the names beside it that
        // an output must not take either.
        for (const char* suffix : {"", ".prev", ".tmp", ".lock"}) {
            Options checkpointed;
            checkpointed.checkpoint_file = d + "/ck";
            checkpointed.*rows[i].path = d + "/ck" + suffix;
            EXPECT_EQ(clash(input, checkpointed), "the checkpoint file '" + d + "/ck" + suffix +
                                                      "' would be the " + rows[i].what);
        }
    }
    remove_tree(d);
}

TEST(OutputRegistry, HelpNamesEveryOutput) {
    const std::string help = admixsweep::usage_text();
    const std::string closing = admixsweep::help_closing();
    // Keeps the closing text from the sentence that lists the outputs. If that sentence is gone,
    // find() gives npos and substr() throws, which fails the test.
    const std::string files = closing.substr(closing.find("\nThe --"));
    for (const OutputRow& row : output_rows()) {
        const std::string option = row.option;
        // The line break and two spaces pin the option to the start of a help line, and the space
        // after it keeps a longer option with the same beginning from matching.
        EXPECT_TRUE(help.find("\n  " + option + " FILE") != std::string::npos ||
                    help.find("\n  " + option + " ") != std::string::npos)
            << option << " has no line of its own";
        EXPECT_NE(files.substr(0, files.find(" files are written")).find(option), std::string::npos)
            << option;
    }
    // Ties the two texts together: what was found in the closing part is also in the full help.
    EXPECT_NE(help.find(closing), std::string::npos);
}

}  // namespace

#include <gtest/gtest.h>

#include "e2e/run_program.h"

namespace {

TEST(Cli, ExampleRuns) {
    RunResult r = run_program(ADMIXSWEEP_BIN, {}, EXAMPLES_DIR);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), 19u) << r.out;
}

}  // namespace

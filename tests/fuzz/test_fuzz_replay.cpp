// Replays the fuzzer's seed corpus and every input it has ever failed on
// through the same property check, in the ordinary (and the sanitizer) test
// build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/params_target.h"

namespace {

namespace fs = std::filesystem;

void replay_directory(const fs::path& dir, bool must_exist) {
    if (!fs::exists(dir)) {
        EXPECT_FALSE(must_exist) << dir << " is missing";
        return;
    }
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.') continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes.empty()) continue;
        EXPECT_EQ(check_parameter_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        bytes.size()),
                  "")
            << entry.path();
        ++replayed;
    }
    if (must_exist) {
        EXPECT_GT(replayed, 0) << dir;
    }
}

TEST(FuzzReplay, SeedCorpus) {
    replay_directory(fs::path(FUZZ_DIR) / "corpus", true);
}

TEST(FuzzReplay, Regressions) {
    replay_directory(fs::path(FUZZ_DIR) / "regressions", false);
}

}  // namespace

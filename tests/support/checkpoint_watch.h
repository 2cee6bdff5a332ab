#ifndef ADMIXSWEEP_TESTS_CHECKPOINT_WATCH_H
#define ADMIXSWEEP_TESTS_CHECKPOINT_WATCH_H

// Watching the checkpoint of a running sweep: how much it says is done, and
// waiting for it to say more, so that a test stops a run on its progress
// rather than after a guess at its speed.

#include <cctype>
#include <cstdlib>
#include <string>

#include "support/run_program.h"

namespace admixsweep_test {

// The work units that the checkpoint `text` counts as done (the sum of its
// "done" ranges); -1 when `text` is not a complete checkpoint (empty, cut
// short, no checksum line).
inline long long checkpoint_units_done(const std::string& text) {
    const std::string::size_type sum = text.rfind("\nsha256 ");
    if (sum == std::string::npos || text.size() < sum + 8 + 64) return -1;
    for (std::string::size_type i = sum + 8; i < sum + 8 + 64; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return -1;
    const std::string key = "\n\"done\": [";
    std::string::size_type at = text.find(key);
    if (at == std::string::npos) return -1;
    at += key.size();
    long long units = 0;
    // [[first,last],[first,last],...]
    while (at < text.size() && text[at] == '[') {
        char* end = nullptr;
        const long long first = std::strtoll(text.c_str() + at + 1, &end, 10);
        if (*end != ',') return -1;
        const long long last = std::strtoll(end + 1, &end, 10);
        if (*end != ']') return -1;
        units += last - first;
        at = static_cast<std::string::size_type>(end - text.c_str()) + 1;
        if (at < text.size() && text[at] == ',') ++at;
    }
    return units;
}

// Waits, while `child` runs, until the checkpoint at `path` counts more than
// `beyond` units done (a new checkpoint with progress: on a resumed run the
// old one is there from the start). Returns "" then; otherwise why not (see
// await_event).
inline std::string await_checkpoint_progress(ChildProcess& child, const std::string& path,
                                             long long beyond, double seconds = kEventSeconds) {
    return await_event(
        child, [&] { return checkpoint_units_done(read_file(path)) > beyond; },
        "a checkpoint in '" + path + "' with more than " + std::to_string(beyond) +
            " work units done",
        seconds);
}

}  // namespace admixsweep_test

#endif

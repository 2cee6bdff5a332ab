#ifndef ADMIXSWEEP_CHECKPOINT_FILE_H
#define ADMIXSWEEP_CHECKPOINT_FILE_H

// The checkpoint of a long run: what it has done (completed unit ranges,
// their exact counts and, when the breakdown is made, its tally), and what
// it belongs to, so that a later run trusts it only when it provably
// continues the same sweep.
//
// The text is JSON, one member per line, followed by one line
// "sha256 <64 hex digits>\n": the SHA-256 of every byte before that line. A
// file cut short or changed in any byte fails that check. All counts are
// JSON integers, exact to 2^63; the critical values are written with enough
// digits to read back as the same doubles. docs/checkpoints.md describes the
// members.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/resumable_sweep.h"
#include "driver/engine/sweep_plan.h"
#include "driver/model/critical_values.h"

namespace admixsweep {

// The format version this program writes and reads.
constexpr int kCheckpointFormatVersion = 3;

// What a checkpoint must agree with: everything that shapes the result or
// the numbering of the units it lists.
struct RunIdentity {
    std::string program;           // the program that writes it (recorded, not compared)
    std::string version;           // the program's version
    std::string parameter_sha256;  // of the parameter file's bytes, lowercase hex
    // The critical values in order (3.8414, 6.6345, then --critical and
    // --alpha), each with the alpha it came from (NaN for none); compared
    // bit for bit, so that the resumed run's record and breakdown are the
    // uninterrupted run's.
    std::vector<CriticalValue> critical;
    bool tally = false;      // whether the breakdown by level is tallied
    bool split = false;      // whether the directional split at every value is counted
    std::int64_t units = 0;  // work units of the plan
    PlanShape shape;         // how the grid is cut into them
};

// What a checkpoint says about the sweep.
struct CheckpointState {
    // The runs of the program that have worked on the sweep so far,
    // counting the one that writes it.
    std::int64_t segments = 0;
    // The seconds the segments before this run took, up to their last save
    // (read from the checkpoint resumed; NaN when it did not keep them), and
    // this run's so far (set before each save). The checkpoint keeps their
    // sum as "elapsed_seconds_total" (null when not known).
    double earlier_seconds = 0;
    double segment_seconds = 0;
    SweepProgress progress;
};

// The bytes every checkpoint text begins with, whatever its format version:
// its first line "{" and its format line, "\"format\": \"admixsweep
// checkpoint\",". A file that does not begin so is no checkpoint.
std::string checkpoint_opening();

// The checkpoint text of `state` for a run of `identity`; `tally` (the
// breakdown of the units done) is written when identity.tally is set and
// must then be given, with a list per critical value of identity.critical.
// identity.critical holds at least the two specified values.
std::string checkpoint_text(const RunIdentity& identity, const CheckpointState& state,
                            const LevelTally* tally);

// Reads checkpoint `text` for a run of `expected`. Returns true with `state`
// filled and, when expected.tally, the tally added to `tally` (which must be
// all zero and shaped by the table and the critical values of the run).
// Otherwise returns false with `error` set to one line saying what is wrong
// or does not match (the first thing found, in this order: the checksum line,
// the JSON, the format and its version, the program version, the parameter
// file, the critical values with their alphas, the tally, the plan, then the
// consistency of the counts); `state` and `tally` may then be partly filled.
bool parse_checkpoint(const std::string& text, const RunIdentity& expected, CheckpointState& state,
                      LevelTally* tally, std::string& error);

}  // namespace admixsweep

#endif

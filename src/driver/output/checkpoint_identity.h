#ifndef ADMIXSWEEP_CHECKPOINT_IDENTITY_H
#define ADMIXSWEEP_CHECKPOINT_IDENTITY_H

// What a checkpoint belongs to (RunIdentity, checkpoint_file.h), as its JSON
// members write it and as a run checks it; a part of checkpoint_file.cpp,
// not for other files.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <vector>

#include "driver/model/critical_values.h"
#include "driver/output/checkpoint_file.h"

namespace admixsweep {
namespace checkpoint_json {

// The value of member "format".
inline constexpr const char* kFormatName = "admixsweep checkpoint";

// Member "critical_values": per value {"value": c}, with "alpha": a when c
// came from --alpha.
nlohmann::json critical_values_json(const std::vector<CriticalValue>& list);

// Member "plan" of `identity`.
nlohmann::json plan_json(const RunIdentity& identity);

// Refuses (Refused, checkpoint_json.h) checkpoint `j` unless it belongs to a
// run of `expected`, checking in this order: the format and its version,
// the program version, the parameter file, the critical values with their
// alphas, the breakdown and the split of the counts, the plan. Returns the
// number of critical values.
std::size_t read_identity(const nlohmann::json& j, const RunIdentity& expected);

}  // namespace checkpoint_json
}  // namespace admixsweep

#endif

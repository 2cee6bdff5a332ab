/*
 * Adds up sweep counts field by field, which lets partial results be summed, and runs a whole
 * table as one unit range from 0 to its unit count.
 */
#include "driver/engine/sweep.h"

#include "driver/engine/sweep_engine.h"

namespace admixsweep {

DirectionCounts& DirectionCounts::operator+=(const DirectionCounts& other) {
    discordant += other.discordant;
    spurious += other.spurious;
    masked += other.masked;
    undefined += other.undefined;
    return *this;
}

Counts& Counts::operator+=(const Counts& other) {
    at5 += other.at5;
    at1 += other.at1;
    // Added entries start at zero, so an empty total can take in a longer list.
    if (critical.size() < other.critical.size()) critical.resize(other.critical.size());
    for (std::size_t j = 0; j < other.critical.size(); ++j) critical[j] += other.critical[j];
    return *this;
}

Counts run_sweep(ParamTable& table, const SweepOptions& options) {
    return run_units(table, 0, count_units(table, options.shape), options);
}

}  // namespace admixsweep
